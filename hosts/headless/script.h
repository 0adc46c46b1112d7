// The headless runner's script: one command a line, read and checked before the program starts.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace qx::headless {

enum class CommandKind { wait = 0, frames = 1, key = 2, shot = 3, dump = 4, text = 5, state = 6 };

struct Command {
  CommandKind kind = CommandKind::wait;
  std::int64_t count = 0;         // wait: milliseconds; frames: frames
  std::vector<std::string> keys;  // key, type: key strings in order
  std::string path;               // shot, dump, text, state
  int line = 0;
};

// A script that cannot be read or holds a command that is not known.
struct ScriptError {
  std::string message;
};

// Blank lines and lines whose first non-blank character is '#' are skipped.
std::vector<Command> parseScript(std::istream& in);

// The key string of a key name of the script ("a", "Enter", "F1", ...), or ""
// when the name is not known.
std::string keyFromName(const std::string& name);

}  // namespace qx::headless
