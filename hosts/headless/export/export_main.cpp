// quorvix-headless-export: the runner's encoders in a process of their own, fed through standard input.
//
// quorvix-headless-export [--video OUT] [--gif OUT] [--from-us US] [--to-us US]   (started by quorvix-headless only)
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hosts/headless/export/exports.h"
#include "hosts/headless/output_file.h"

namespace {

bool readAll(void* into, std::size_t size) { return std::fread(into, 1, size, stdin) == size; }

template <typename T>
bool readField(T& into) {
  return readAll(&into, sizeof into);
}

}  // namespace

int main(int argc, char** argv) {
  qx::headless::ExportOptions options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string argument = argv[i];
    if (argument == "--video") {
      options.videoPath = argv[i + 1];
    } else if (argument == "--gif") {
      options.gifPath = argv[i + 1];
    } else if (argument == "--from-us") {
      options.fromUs = std::strtoll(argv[i + 1], nullptr, 10);
    } else if (argument == "--to-us") {
      options.toUs = std::strtoll(argv[i + 1], nullptr, 10);
    } else {
      std::fprintf(stderr, "quorvix-headless-export: unknown option %s (it is started by quorvix-headless)\n",
                   argument.c_str());
      return 2;
    }
  }
  // The runner's own stop signals end it, not the terminal's Ctrl+C on the whole group first.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  try {
    const auto exports = qx::headless::openEncoders(options);
    if (exports == nullptr) return 2;
    const std::size_t ready = std::strlen(qx::headless::readyLine);
    if (::write(STDOUT_FILENO, qx::headless::readyLine, ready) != static_cast<ssize_t>(ready)) return 2;
    ::close(STDOUT_FILENO);
    qx::Pixels pixels{};
    for (int kind; (kind = std::getc(stdin)) != EOF;) {
      std::int64_t at = 0;
      if (kind == qx::headless::exportRecord::picture) {
        if (!readField(at) || !readAll(pixels.data(), pixels.size())) break;
        exports->picture(pixels, at);
      } else if (kind == qx::headless::exportRecord::tone) {
        std::int32_t frequency = 0;
        std::int64_t duration = 0;
        if (!readField(frequency) || !readField(at) || !readField(duration)) break;
        exports->tone(frequency, at, duration);
      } else if (kind == qx::headless::exportRecord::end) {
        if (!readField(at)) break;
        exports->finish(at);
        return 0;
      } else {
        break;
      }
    }
    // The run ended without its end (a failure, a signal): nothing is written.
    return 3;
  } catch (const qx::headless::OutputError& error) {
    std::fprintf(stderr, "quorvix-headless: %s\n", error.message.c_str());
    return 2;
  }
}
