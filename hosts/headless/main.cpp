// quorvix-headless: the game on the headless host, driven by a script.
//
// quorvix-headless [--clock HH:MM:SS] [--data-dir DIR] [--tones FILE]
//                  [--end-text FILE] [--end-dump FILE] [SCRIPT]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "core/flow.h"
#include "core/game.h"
#include "hosts/headless/headless_host.h"
#include "platform/data_directory.h"
#include "platform/platform.h"

namespace {

constexpr int scriptFailure = 2;

int usage(const std::string& problem) {
  std::fprintf(stderr,
               "quorvix-headless: %s\nusage: quorvix-headless [--clock HH:MM:SS] [--data-dir DIR] "
               "[--tones FILE] [--end-text FILE] [--end-dump FILE] [SCRIPT]\n",
               problem.c_str());
  return scriptFailure;
}

bool parseClock(const std::string& text, qx::TimeOfDay& clock) {
  int h = 0;
  int m = 0;
  int s = 0;
  char end = 0;
  if (std::sscanf(text.c_str(), "%d:%d:%d%c", &h, &m, &s, &end) != 3) return false;
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return false;
  clock = {h, m, s};
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qx::headless::Options options;
  options.dataDirectory = qx::defaultDataDirectory();
  std::string scriptPath;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string clock;
    if (argument == "--clock") {
      if (!value(clock) || !parseClock(clock, options.clock)) return usage("--clock needs HH:MM:SS");
    } else if (argument == "--data-dir") {
      if (!value(options.dataDirectory)) return usage("--data-dir needs a directory");
    } else if (argument == "--tones") {
      if (!value(options.tonesPath)) return usage("--tones needs a file");
    } else if (argument == "--end-text") {
      if (!value(options.endTextPath)) return usage("--end-text needs a file");
    } else if (argument == "--end-dump") {
      if (!value(options.endDumpPath)) return usage("--end-dump needs a file");
    } else if (argument.size() > 1 && argument[0] == '-') {
      return usage("unknown option " + argument);
    } else if (scriptPath.empty()) {
      scriptPath = argument;
    } else {
      return usage("only one script");
    }
  }

  std::vector<qx::headless::Command> script;
  try {
    if (scriptPath.empty()) {
      script = qx::headless::parseScript(std::cin);
    } else {
      std::ifstream file(scriptPath);
      if (!file) return usage("cannot read the script " + scriptPath);
      script = qx::headless::parseScript(file);
    }
  } catch (const qx::headless::ScriptError& error) {
    std::fprintf(stderr, "quorvix-headless: %s\n", error.message.c_str());
    return scriptFailure;
  }

  try {
    qx::headless::HeadlessHost host(std::move(script), options);
    qx::Platform platform(host);
    return qx::runProgram(platform, [&host](qx::Game& game) {
      host.setStateReporter([&game] { return qx::toJson(game.state); });
      host.start();
    });
  } catch (const qx::headless::OutputError& error) {
    std::fprintf(stderr, "quorvix-headless: %s\n", error.message.c_str());
    return scriptFailure;
  }
}
