// The replay file's lines: written one by one, read back whole with the line of any fault.
#include "platform/replay_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <iterator>

namespace qx::replay {

namespace {

// Turns the records of a run (keys, checks, the end) into text lines and reads such text back into
// a Replay. The line writers each return one finished piece, newline included, and keep no state.
// Parsing takes the six header lines in a fixed order, then one record per line, and throws a
// FormatError with the line number at the first fault. Both directions share the same word forms
// for keys and hashes, so a change to a writer needs the matching change in parse. Text that
// merely stops early is no fault: its whole lines are kept and the result is marked cut short.
constexpr std::string_view hexDigits = "0123456789abcdef";

// Fills from the last digit backwards, so small values keep their leading zeros: 2591 becomes
// "0000000000000a1f". The fixed width matters because hash16 refuses any other length.
std::string hex16(std::uint64_t value) {
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = hexDigits[value & 0xF];
    value >>= 4;
  }
  return text;
}

// Holds for 0 to 99 only; 7 gives "07", the width clockField insists on.
std::string twoDigits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

// Space is left out because it separates the words of a line. Bytes from 0x80 up fail as well:
// where char is signed they are negative and fail the first test, elsewhere the second.
bool printable(char c) { return c > ' ' && c < 0x7F; }

// Up to 18 decimal digits, no sign.
std::optional<std::int64_t> decimal(std::string_view word) {
  // Eighteen digits always fit in 64 signed bits, so no accepted word can overflow.
  if (word.empty() || word.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // from_chars stops quietly at the first character it can't use, so "12x" is caught by comparing
  // the end pointer. It would also take a leading minus, hence the test for signs.
  if (error != std::errc{} || end != word.data() + word.size() || word[0] == '-' || word[0] == '+') {
    return std::nullopt;
  }
  return value;
}

// Takes lower-case digits only, as hex16 writes them. With exactly 16 digits of four bits each,
// the shifts fill the value without losing any.
std::optional<std::uint64_t> hash16(std::string_view word) {
  if (word.size() != 16) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : word) {
    const std::size_t digit = hexDigits.find(c);
    if (digit == std::string_view::npos) return std::nullopt;
    value = value << 4 | digit;
  }
  return value;
}

// The words of a record line, held without copying; a line of more words than
// any record has counts one more than that.
struct Words {
  // The end line is the longest record: "end", time, how, status and hash.
  static constexpr std::size_t most = 5;
  std::array<std::string_view, most> word;
  std::size_t count = 0;
  std::string_view operator[](std::size_t i) const { return word[i]; }
  std::size_t size() const { return count; }
};

// Single spaces separate the words, so a doubled or trailing space yields an empty word and raises
// the count, which makes the record fail its size test. An empty line gives one empty word, so the
// first word can always be read. The words point into the line's text, which must outlive them.
Words words(std::string_view line) {
  Words result;
  std::size_t start = 0;
  while (start <= line.size()) {
    // A sixth word is counted but not stored, so the count of 6 matches no record and the array is
    // never overrun.
    if (result.count == Words::most) {
      ++result.count;
      break;
    }
    const std::size_t space = line.find(' ', start);
    const std::size_t end = space == std::string_view::npos ? line.size() : space;
    result.word[result.count++] = line.substr(start, end - start);
    start = end + 1;
  }
  return result;
}

// The file's whole lines one by one, without their newlines: a last line
// without one was cut as it was written and is not among them.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  // On false, neither the position nor the caller's line changes, so the unfinished rest is still
  // there for cutShort to find.
  bool next(std::string_view& line) {
    const std::size_t newline = text_.find('\n', at_);
    if (newline == std::string_view::npos) return false;
    line = text_.substr(at_, newline - at_);
    at_ = newline + 1;
    ++count_;
    return true;
  }
  // Whether a part of a line is left after the whole ones read so far.
  bool cutShort() const { return at_ < text_.size() && text_.find('\n', at_) == std::string_view::npos; }
  std::int64_t count() const { return count_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::int64_t count_ = 0;
};

// How many lines start with a word: room for the records, made once.
std::size_t linesStarting(std::string_view text, std::string_view word) {
  // An unfinished last line is counted too; the result only sizes a reserve, so one too many does
  // no harm.
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, word.size(), word) == 0) ++count;
    const std::size_t newline = text.find('\n', at);
    if (newline == std::string_view::npos) break;
    at = newline + 1;
  }
  return count;
}

// The maximum itself is allowed, and exactly two digits are needed: "07" passes, "7" does not. The
// target is written only on success.
bool clockField(std::string_view text, int max, int& into) {
  const auto value = decimal(text);
  if (text.size() != 2 || !value || *value > max) return false;
  into = static_cast<int>(*value);
  return true;
}

// The number must be set to the line being judged before fail is called, since it goes into both
// the exception and its message.
struct LineReader {
  std::int64_t number = 0;
  [[noreturn]] void fail(const std::string& message) const {
    throw FormatError{number, "line " + std::to_string(number) + ": " + message};
  }
};

// A header line "name value": the value, the rest of the line.
std::string headerValue(const LineReader& reader, std::string_view line, std::string_view name) {
  // The value may not be empty: "host " alone is refused. Testing for the space after the name
  // stops a longer word that merely begins with it from passing.
  if (line.size() <= name.size() + 1 || line.substr(0, name.size()) != name || line[name.size()] != ' ') {
    reader.fail("the header's \"" + std::string(name) + "\" line is missing");
  }
  const std::string_view value = line.substr(name.size() + 1);
  for (const char c : value) {
    // The cast keeps bytes from 0x80 up, such as those of UTF-8 text, from counting as negative
    // and being refused.
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7F) reader.fail("a control character in the header");
  }
  return std::string(value);
}

}  // namespace

// FNV-1a mixes the byte in before it multiplies; the other order gives different hashes, which
// would no longer match those in existing files. As bytes go in one at a time, adding data in
// pieces gives the same hash as adding it at once.
void Fnv1a64::addByte(std::uint8_t byte) {
  hash_ ^= byte;
  hash_ *= 0x100000001b3ULL;
}

void Fnv1a64::add(const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) addByte(bytes[i]);
}

void Fnv1a64::add(std::string_view bytes) {
  for (const char c : bytes) addByte(static_cast<std::uint8_t>(c));
}

// Three forms, told apart by their first character. A printable character stands for itself, a
// zero byte plus a code becomes "@59" for code 59, and anything else is spelled byte by byte, so a
// carriage return is "#0D". The characters '#' and '@' take the last form ("#23", "#40"), or they
// would read back as markers.
std::string keyWord(const std::string& key) {
  if (key.size() == 1 && printable(key[0]) && key[0] != '#' && key[0] != '@') return key;
  if (key.size() == 2 && key[0] == '\0') {
    return "@" + std::to_string(static_cast<unsigned char>(key[1]));
  }
  std::string word;
  for (const char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    word += '#';
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(hexDigits[byte >> 4])));
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(hexDigits[byte & 0xF])));
  }
  return word;
}

std::optional<std::string> keyFromWord(std::string_view word) {
  if (word.size() == 1 && printable(word[0]) && word[0] != '#' && word[0] != '@') return std::string(word);
  if (word.size() > 1 && word[0] == '@') {
    const auto code = decimal(word.substr(1));
    if (!code || *code > 255 || word.size() > 4) return std::nullopt;
    // Built from a list of characters, because a string made from a literal would end at the zero
    // byte.
    return std::string{'\0', static_cast<char>(*code)};
  }
  // A length in multiples of three keeps the two digit reads in the loop inside the word.
  if (word.empty() || word.size() % 3 != 0) return std::nullopt;
  std::string key;
  for (std::size_t i = 0; i < word.size(); i += 3) {
    constexpr std::string_view upper = "0123456789ABCDEF";
    const std::size_t high = upper.find(word[i + 1]);
    const std::size_t low = upper.find(word[i + 2]);
    if (word[i] != '#' || high == std::string_view::npos || low == std::string_view::npos) return std::nullopt;
    key += static_cast<char>(high << 4 | low);
  }
  return key;
}

// The order of the lines is part of the format: parse finds each by its position. The show line is
// left out at 0, which parse refuses.
std::string headerLines(const Header& header) {
  return std::string(firstLinePrefix) + std::to_string(static_cast<int>(header.rules)) + "\nversion " + header.version +
         "\nbuild " + header.build + "\nhost " + header.host + "\ndate " + header.date + "\nclock " +
         twoDigits(header.clock.hours) + ":" + twoDigits(header.clock.minutes) + ":" + twoDigits(header.clock.seconds) +
         "\n" + (header.showFromUs > 0 ? "show " + std::to_string(header.showFromUs) + "\n" : "");
}

std::string keyLine(const KeyRecord& key) { return "key " + std::to_string(key.atUs) + " " + keyWord(key.key) + "\n"; }

std::string checkLine(std::int64_t atUs, std::uint64_t hash) {
  return "check " + std::to_string(atUs) + " " + hex16(hash) + "\n";
}

std::string endLine(const EndRecord& end) {
  return "end " + std::to_string(end.atUs) + " " + (end.how == EndHow::host ? "host " : "program ") +
         std::to_string(end.status) + " " + hex16(end.hash) + "\n";
}

// The version is judged before the header's length, so a file of an unknown version is reported as
// that even when its header is short.
Replay parse(std::string_view text) {
  Replay replay;
  // Every line the program writes ends with its newline: a last line without
  // one was cut as it was written. The lines are read in place, and the
  // records take no more room than they need: a long file is mostly keys.
  Lines lines(text);
  constexpr std::size_t headerSize = 6;
  std::array<std::string_view, headerSize> head{};
  std::size_t headLines = 0;
  while (headLines < headerSize && lines.next(head[headLines])) ++headLines;

  LineReader reader;
  if (headLines == 0) {
    reader.number = 1;
    reader.fail(text.empty() ? "the file is empty" : "the file stops short in its first line");
  }
  reader.number = 1;
  if (head[0].substr(0, firstLinePrefix.size()) != firstLinePrefix) {
    reader.fail("not a replay file (its first line is not \"" + std::string(firstLinePrefix) +
                std::to_string(formatVersion) + "\")");
  }
  const std::string_view version = head[0].substr(firstLinePrefix.size());
  if (version == "1") {
    replay.header.rules = MachineRules::first;
  } else if (version != std::to_string(formatVersion)) {
    reader.fail("a replay of format version " + std::string(version) + "; this program reads versions 1 to " +
                std::to_string(formatVersion));
  }
  if (headLines < headerSize) {
    reader.number = static_cast<std::int64_t>(headLines) + 1;
    reader.fail("the file stops short in its header");
  }
  const auto header = [&](std::size_t index, std::string_view name) {
    reader.number = static_cast<std::int64_t>(index) + 1;
    return headerValue(reader, head[index], name);
  };
  replay.header.version = header(1, "version");
  replay.header.build = header(2, "build");
  replay.header.host = header(3, "host");
  replay.header.date = header(4, "date");
  const std::string clock = header(5, "clock");
  if (clock.size() != 8 || clock[2] != ':' || clock[5] != ':' ||
      !clockField(std::string_view(clock).substr(0, 2), 23, replay.header.clock.hours) ||
      !clockField(std::string_view(clock).substr(3, 2), 59, replay.header.clock.minutes) ||
      !clockField(std::string_view(clock).substr(6, 2), 59, replay.header.clock.seconds)) {
    reader.fail("the clock is not HH:MM:SS");
  }

  // Counting first costs an extra pass over the text but spares the vectors from growing, which
  // would leave spare room.
  replay.keys.reserve(linesStarting(text, "key "));
  replay.checks.reserve(linesStarting(text, "check "));
  for (std::string_view line; lines.next(line);) {
    reader.number = lines.count();
    // Any whole line after the end is a fault, even an empty one.
    if (replay.end) reader.fail("a line after the end line");
    const Words fields = words(line);
    const auto time = [&](std::string_view word) {
      const auto us = decimal(word);
      if (!us) reader.fail("the program time is not a number of microseconds");
      // Equal times are allowed, so several keys, or a key and a check, may share one.
      if (*us < replay.lastUs) reader.fail("the program time goes back");
      return *us;
    };
    if (fields[0] == "key" && fields.size() == 3) {
      const std::int64_t atUs = time(fields[1]);
      auto key = keyFromWord(fields[2]);
      if (!key) reader.fail("not a key: " + std::string(fields[2]));
      replay.keys.push_back({atUs, std::move(*key)});
      replay.lastUs = atUs;
    } else if (fields[0] == "check" && fields.size() == 3) {
      const std::int64_t atUs = time(fields[1]);
      const auto hash = hash16(fields[2]);
      if (!hash) reader.fail("the hash is not 16 hex digits");
      // Checks may not be skipped or repeated: the first is due at one checkIntervalUs, the third
      // at three.
      const std::int64_t expectedUs = (replay.checks.empty() ? 0 : replay.checks.back().atUs) + checkIntervalUs;
      if (atUs != expectedUs) reader.fail("a check not at the next whole second");
      replay.checks.push_back({atUs, *hash, reader.number});
      replay.lastUs = atUs;
    } else if (fields[0] == "show" && fields.size() == 2) {
      // A clip's: only right after the header, once.
      if (reader.number != static_cast<std::int64_t>(headerSize) + 1)
        reader.fail("a show line not right after the header");
      const auto us = decimal(fields[1]);
      if (!us || *us == 0) reader.fail("the show line's time is not a number of microseconds above 0");
      replay.header.showFromUs = *us;
    } else if (fields[0] == "end" && fields.size() == 5) {
      EndRecord end;
      end.atUs = time(fields[1]);
      if (fields[2] == "program") {
        end.how = EndHow::program;
      } else if (fields[2] == "host") {
        end.how = EndHow::host;
      } else {
        reader.fail("the end is neither \"program\" nor \"host\"");
      }
      const auto status = decimal(fields[3]);
      const auto hash = hash16(fields[4]);
      if (!status || *status > 255) reader.fail("the end's status is not 0 to 255");
      if (!hash) reader.fail("the hash is not 16 hex digits");
      end.status = static_cast<int>(*status);
      end.hash = *hash;
      end.line = reader.number;
      replay.end = end;
      replay.lastUs = end.atUs;
    } else {
      reader.fail("not a key, check, show or end line");
    }
  }
  replay.lastLine = lines.count();
  // Can only be judged once all records are read, as the last time is unknown until then; the line
  // number is set back to the show line's.
  if (replay.header.showFromUs > replay.lastUs) {
    reader.number = static_cast<std::int64_t>(headerSize) + 1;
    reader.fail("the show line's time is after the replay's last line");
  }
  if (lines.cutShort() || !replay.end) replay.cutShort = true;
  return replay;
}

// Records at exactly toUs are kept. The end record is not carried over, even if it falls by then,
// and the last time becomes toUs whether or not a record lies there.
Replay partUpTo(const Replay& replay, std::int64_t toUs) {
  Replay part;
  part.header = replay.header;
  const auto byThen = [toUs](const auto& record) { return record.atUs <= toUs; };
  std::copy_if(replay.keys.begin(), replay.keys.end(), std::back_inserter(part.keys), byThen);
  std::copy_if(replay.checks.begin(), replay.checks.end(), std::back_inserter(part.checks), byThen);
  part.lastUs = toUs;
  return part;
}

}  // namespace qx::replay
