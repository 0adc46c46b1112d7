// Reading and parsing the headless runner's script.
#include "hosts/headless/script.h"

#ifndef _WIN32
#include <poll.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/keyboard.h"
#include "platform/services/quoted_text.h"

namespace qx::headless {

namespace {

// Turns the script's bytes into commands in three stages: fill reads chunks from the descriptor,
// readLine joins them into one line, and parseLine turns that line into a Command or nothing.
// Nothing is read ahead beyond one chunk, so a script fed through a pipe runs as it arrives.
// Errors from any stage leave as a thrown ScriptError, and those about a line carry its number.
// CommandList stands in for the reader when the commands already exist.
constexpr std::size_t readChunkBytes = 64 * 1024;

struct NamedKey {
  const char* name;
  std::string key;
};

// Built on the first call and kept for the life of the program. Names match exactly, case
// included.
const std::vector<NamedKey>& namedKeys() {
  static const std::vector<NamedKey> table = [] {
    std::vector<NamedKey> t = {
        {"Enter", std::string(1, keys::enter)},
        {"Esc", std::string(1, keys::escape)},
        {"Backspace", std::string(1, keys::backspace)},
        {"Tab", std::string(1, keys::tab)},
        {"Space", std::string(1, keys::space)},
        {"Left", scanKey(keys::cursorLeftScan)},
        {"Right", scanKey(keys::cursorRightScan)},
        {"Up", scanKey(keys::upScan)},
        {"Down", scanKey(keys::downScan)},
        {"Home", scanKey(keys::homeScan)},
        {"End", scanKey(keys::endScan)},
        {"PgUp", scanKey(keys::pageUpScan)},
        {"PgDn", scanKey(keys::pageDownScan)},
        {"Ins", scanKey(keys::insertScan)},
        {"Del", scanKey(keys::deleteScan)},
    };
    static const char* const functionNames[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"};
    for (int n = 1; n <= 10; ++n) t.push_back({functionNames[n - 1], scanKey(keys::functionKeyScan(n))});
    return t;
  }();
  return table;
}

// ScriptError does not derive from std::exception, so a handler for that type will not catch it.
[[noreturn]] void fail(std::int64_t line, const std::string& what) {
  throw ScriptError{"script line " + std::to_string(line) + ": " + what};
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The words of a line one after another, split at blanks.
class Words {
 public:
  explicit Words(std::string_view text) : text_(text) {}
  // The next word, or "" when there is none.
  std::string_view next() {
    while (at_ < text_.size() && isBlank(text_[at_])) ++at_;
    const std::size_t start = at_;
    while (at_ < text_.size() && !isBlank(text_[at_])) ++at_;
    // With no word left, start equals the text's size, which substr still accepts, and the result
    // is empty.
    return text_.substr(start, at_ - start);
  }

 private:
  // Only a view: the text given must outlive this object and the words it hands out.
  std::string_view text_;
  std::size_t at_ = 0;
};

// A count from 0 to max, digits only.
std::int64_t count(std::string_view word, std::int64_t max, std::int64_t line, std::string_view verb,
                   const char* unit) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // from_chars would take a minus sign, so "-0" is refused here; it takes no plus sign by itself.
  // Stopping early, as at the x of "12x", also means not digits only.
  const bool digits = !word.empty() && word[0] != '-' && end == word.data() + word.size();
  // A number too big for 64 bits still has its digits consumed, so it gets the "at most" message
  // like any other count past max.
  if (digits && (error == std::errc::result_out_of_range || (error == std::errc{} && value > max))) {
    fail(line, std::string(verb) + " takes at most " + std::to_string(max) + " " + unit + ", not " + quote(word));
  }
  if (!digits || error != std::errc{}) {
    fail(line, std::string(verb) + " needs a whole number of " + unit + " from 0 to " + std::to_string(max) + ", not " +
                   quote(word));
  }
  return value;
}

}  // namespace

std::string quote(std::string_view text) { return quotedText(text); }

std::string keyFromName(std::string_view name) {
  // Printable ASCII from '!' to '~' names itself. A blank separates words, so the space key needs
  // its name, Space.
  if (name.size() == 1 && name[0] > ' ' && name[0] < 127) return std::string(name);
  for (const NamedKey& named : namedKeys()) {
    if (name == named.name) return named.key;
  }
  return {};
}

std::optional<Command> parseLine(std::string_view text, std::int64_t line) {
  // Drops the carriage return of a CRLF line end, which "type" would otherwise send as a key.
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos || text[first] == '#') return std::nullopt;
  Words words(text.substr(first));
  const std::string_view verb = words.next();
  Command command;
  command.line = line;
  // Takes exactly one word after the verb; a second word is an error, so a file name cannot
  // contain blanks.
  auto one = [&](const char* what) -> std::string_view {
    const std::string_view word = words.next();
    if (word.empty() || !words.next().empty()) fail(line, std::string(verb) + " needs one " + what);
    return word;
  };
  if (verb == "wait") {
    command.kind = CommandKind::wait;
    command.count = count(one("number of milliseconds"), maxWaitMs, line, verb, "milliseconds");
  } else if (verb == "follow") {
    command.kind = CommandKind::follow;
    command.count = count(one("number of milliseconds"), maxWaitMs, line, verb, "milliseconds");
  } else if (verb == "frames") {
    command.kind = CommandKind::frames;
    command.count = count(one("number of frames"), maxFrames, line, verb, "frames");
  } else if (verb == "key") {
    command.kind = CommandKind::key;
    for (std::string_view name = words.next(); !name.empty(); name = words.next()) {
      std::string key = keyFromName(name);
      if (key.empty()) fail(line, "unknown key name " + quote(name));
      command.keys.push_back(std::move(key));
    }
    if (command.keys.empty()) fail(line, "key needs at least one key name");
  } else if (verb == "type") {
    command.kind = CommandKind::key;
    // Skips the verb and one separator, then takes the raw text, one key per byte, blanks
    // included: "type a b" starts at index 5 and gives "a", " ", "b". A bare "type" gives no keys
    // and is no error.
    for (std::size_t i = first + verb.size() + 1; i < text.size(); ++i) command.keys.emplace_back(1, text[i]);
  } else if (verb == "shot" || verb == "dump" || verb == "text" || verb == "state") {
    command.kind = verb == "shot"   ? CommandKind::shot
                   : verb == "dump" ? CommandKind::dump
                   : verb == "text" ? CommandKind::text
                                    : CommandKind::state;
    command.path = one("file name");
  } else {
    fail(line, "unknown command " + quote(verb));
  }
  return command;
}

std::optional<Command> CommandList::next() {
  if (next_ == commands_.size()) return std::nullopt;
  // Moved out, so each command can be handed out only once.
  return std::move(commands_[next_++]);
}

// wakeFd_ is kept only with a callback, since fill calls onInterrupt_ unchecked after a wake-up.
// It is declared before onInterrupt_ and so tests the parameter before the move empties it.
ScriptReader::ScriptReader(int fd, int wakeFd, std::function<void()> onInterrupt)
    : fd_(fd), wakeFd_(onInterrupt ? wakeFd : -1), onInterrupt_(std::move(onInterrupt)), buffer_(readChunkBytes) {}

std::optional<Command> ScriptReader::next() {
  while (readLine()) {
    std::optional<Command> command = parseLine(line_, lineNumber_);
    if (command) return command;
  }
  return std::nullopt;
}

bool ScriptReader::readLine() {
  line_.clear();
  bool any = false;
  for (;;) {
    // Refills only when every buffered byte is used, so fill may overwrite the buffer.
    if (start_ == end_ && !fill()) {
      // Nothing read for this line means the script ended right after a line end; no extra empty
      // line is reported.
      if (!any) return false;
      break;  // a last line without its line end
    }
    any = true;
    const char* from = buffer_.data() + start_;
    const auto* newline = static_cast<const char*>(std::memchr(from, '\n', end_ - start_));
    const std::size_t take = newline != nullptr ? static_cast<std::size_t>(newline - from) : end_ - start_;
    // Checked before appending, so line_ never grows past the limit even when no newline ever
    // comes. The number is one ahead because lineNumber_ counts finished lines.
    if (line_.size() + take > maxLineBytes) {
      fail(lineNumber_ + 1, "longer than " + std::to_string(maxLineBytes) + " bytes: " + quote({from, take}));
    }
    line_.append(from, take);
    start_ += take;
    if (newline != nullptr) {
      // Steps over the newline, which take leaves out.
      ++start_;
      break;
    }
  }
  ++lineNumber_;
  return true;
}

bool ScriptReader::fill() {
  // Once the end is seen the descriptor is not read again, even if it could give more later, as a
  // terminal can.
  if (atEnd_) return false;
  start_ = 0;
  end_ = 0;
  for (;;) {
#ifndef _WIN32
    // Wait for the script or the wake-up, so that a signal that comes just
    // before the read cannot be missed while the read blocks.
    if (wakeFd_ >= 0) {
      pollfd waits[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
      const int ready = ::poll(waits, 2, -1);
      if (ready < 0 && errno != EINTR) {
        throw ScriptError{std::string("the script cannot be read: ") + std::strerror(errno)};
      }
      // An interrupted poll leaves revents unset, so ready is tested first. The wake-up byte is
      // not consumed here: while it waits, onInterrupt_ runs again on each pass until it throws.
      if (ready < 0 || waits[1].revents != 0) {
        onInterrupt_();
        continue;
      }
    }
#endif
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got > 0) {
      end_ = static_cast<std::size_t>(got);
      return true;
    }
    if (got == 0) {
      atEnd_ = true;
      return false;
    }
    // Reached when a signal interrupts the read itself; without a callback the read is simply
    // tried again.
    if (errno == EINTR) {
      if (onInterrupt_) onInterrupt_();
      continue;
    }
    throw ScriptError{std::string("the script cannot be read: ") + std::strerror(errno)};
  }
}

}  // namespace qx::headless
