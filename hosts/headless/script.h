// The headless runner's script: one command a line, read a line at a time as the program reaches it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::headless {

enum class CommandKind { wait = 0, frames = 1, key = 2, shot = 3, dump = 4, text = 5, state = 6, follow = 7 };

struct Command {
  CommandKind kind = CommandKind::wait;
  std::int64_t count = 0;         // wait, follow: milliseconds; frames: frames
  std::vector<std::string> keys;  // key, type: key strings in order
  std::string path;               // shot, dump, text, state
  std::int64_t line = 0;
};

// The largest counts a script may give.
inline constexpr std::int64_t maxWaitMs = 1'000'000'000'000;  // 10^12 ms, some 31 years
inline constexpr std::int64_t maxFrames = 1'000'000'000;      // 10^9 frames
// The longest line of a script, without its line end.
inline constexpr std::size_t maxLineBytes = 1 << 20;

// A script that cannot be read or holds a command that is not known.
struct ScriptError {
  std::string message;
};

// Where the runner's commands come from, one at a time as the program reaches them.
class CommandSource {
 public:
  virtual ~CommandSource() = default;
  // The next command; nothing at the script's end. Throws ScriptError.
  virtual std::optional<Command> next() = 0;
};

// Commands made beforehand (tests that build their script in code).
class CommandList : public CommandSource {
 public:
  explicit CommandList(std::vector<Command> commands) : commands_(std::move(commands)) {}
  std::optional<Command> next() override;

 private:
  std::vector<Command> commands_;
  std::size_t next_ = 0;
};

// A script read from a file descriptor a line at a time: memory stays the same
// however long the script is. A blocking read gives way to wakeFd (when not
// -1): once that is readable, or a read is interrupted by a signal,
// onInterrupt runs (and may throw to stop).
class ScriptReader : public CommandSource {
 public:
  explicit ScriptReader(int fd, int wakeFd = -1, std::function<void()> onInterrupt = {});
  std::optional<Command> next() override;

 private:
  // The next line without its line end into line_; false at the end of the script.
  bool readLine();
  // Refill the buffer; false at the end of the file.
  bool fill();

  int fd_;
  int wakeFd_;
  std::function<void()> onInterrupt_;
  std::vector<char> buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
  std::string line_;
  std::int64_t lineNumber_ = 0;
};

// The command on one line of a script; nothing for a blank line or a comment
// (a line whose first non-blank character is '#'). Throws ScriptError.
std::optional<Command> parseLine(std::string_view text, std::int64_t line);

// The key string of a key name of the script ("a", "Enter", "F1", ...), or ""
// when the name is not known.
std::string keyFromName(std::string_view name);

// Text from outside for a message, as every message quotes it (platform/services/quoted_text.h).
std::string quote(std::string_view text);

}  // namespace qx::headless
