// libFuzzer target: the runner's script reader on an arbitrary script, and each command it read
// written again as a line.
//
// Beyond what the sanitizers catch, it stops on a script read through its file
// whose commands are not those of its lines one by one, on a command that,
// written again as a line, does not read as itself, and on a refusal that does
// not name its line.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/headless/script.h"

namespace {

using qx::headless::Command;
using qx::headless::CommandKind;

void fail(const char* what) {
  std::fprintf(stderr, "fuzz_script: %s\n", what);
  std::abort();
}

bool same(const Command& a, const Command& b) {
  return a.kind == b.kind && a.count == b.count && a.keys == b.keys && a.path == b.path && a.line == b.line;
}

// A key's name in the script: the key itself for a printable character, else one of the names.
std::optional<std::string> nameOf(const std::string& key) {
  static const char* const names[] = {"Enter", "Esc", "Backspace", "Tab",  "Space", "Left", "Right", "Up", "Down",
                                      "Home",  "End", "PgUp",      "PgDn", "Ins",   "Del",  "F1",    "F2", "F3",
                                      "F4",    "F5",  "F6",        "F7",   "F8",    "F9",   "F10"};
  if (key.size() == 1 && key[0] > ' ' && key[0] < 127) return key;
  for (const char* name : names) {
    if (qx::headless::keyFromName(name) == key) return std::string(name);
  }
  return std::nullopt;
}

// The command as a line of a script.
std::string lineOf(const Command& command) {
  switch (command.kind) {
    case CommandKind::wait: return "wait " + std::to_string(command.count);
    case CommandKind::follow: return "follow " + std::to_string(command.count);
    case CommandKind::frames: return "frames " + std::to_string(command.count);
    case CommandKind::key: {
      if (command.keys.empty()) return "type";  // a "type" line of nothing
      std::string line = "key";
      for (const std::string& key : command.keys) {
        const std::optional<std::string> name = nameOf(key);
        if (!name) {
          // A key of no name came from a "type" line: typed again, whole.
          line = "type ";
          for (const std::string& typed : command.keys) line += typed;
          // A CR at a line's end is taken for the CR of a CR LF: one more keeps the typed one.
          if (line.back() == '\r') line += '\r';
          return line;
        }
        line += " " + *name;
      }
      return line;
    }
    case CommandKind::shot: return "shot " + command.path;
    case CommandKind::dump: return "dump " + command.path;
    case CommandKind::text: return "text " + command.path;
    case CommandKind::state: return "state " + command.path;
  }
  return {};
}

// Each line's command, as parseLine reads it alone; stops at the first refusal.
std::vector<Command> linesOneByOne(std::string_view text, std::string& refusal) {
  std::vector<Command> commands;
  std::int64_t number = 0;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    try {
      if (std::optional<Command> command = qx::headless::parseLine(line, ++number)) commands.push_back(*command);
    } catch (const qx::headless::ScriptError& error) {
      refusal = error.message;
      break;
    }
  }
  return commands;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Through a pipe, as the runner reads a script (the input fits in the pipe's buffer: -max_len).
  int fds[2];
  if (size > 60000 || ::pipe(fds) != 0) return 0;
  for (std::size_t done = 0; done < size;) {
    const ssize_t wrote = ::write(fds[1], data + done, size - done);
    if (wrote <= 0) fail("cannot write the pipe");
    done += static_cast<std::size_t>(wrote);
  }
  ::close(fds[1]);
  std::vector<Command> read;
  std::string refusal;
  try {
    qx::headless::ScriptReader reader(fds[0]);
    while (std::optional<Command> command = reader.next()) read.push_back(*command);
  } catch (const qx::headless::ScriptError& error) {
    refusal = error.message;
  }
  ::close(fds[0]);
  if (!refusal.empty() && refusal.rfind("script line ", 0) != 0) fail("a refusal that does not name its line");

  std::string oneByOneRefusal;
  const std::vector<Command> oneByOne =
      linesOneByOne(std::string_view(reinterpret_cast<const char*>(data), size), oneByOneRefusal);
  if (refusal != oneByOneRefusal || read.size() != oneByOne.size()) fail("the reader reads other lines");
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (!same(read[i], oneByOne[i])) fail("the reader reads another command");
    std::optional<Command> again;
    try {
      again = qx::headless::parseLine(lineOf(read[i]), read[i].line);
    } catch (const qx::headless::ScriptError& error) {
      std::fprintf(stderr, "%s\n", error.message.c_str());
      fail("a command written again is refused");
    }
    if (!again || !same(*again, read[i])) fail("a command written again reads otherwise");
  }
  return 0;
}
