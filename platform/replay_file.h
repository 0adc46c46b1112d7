// The replay file (.qxr): its lines written and read, and the check hash (docs/REPLAY.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/timeline.h"

namespace qx::replay {

// The format written; a version is the machine's rules its recordings were
// made under (MachineRules), and every version up to this one is read.
inline constexpr int formatVersion = static_cast<int>(MachineRules::current);
inline constexpr std::string_view firstLinePrefix = "quorvix replay ";
// A check line every second of program time.
inline constexpr std::int64_t checkIntervalUs = timelineSecondUs;
// The largest replay file read: an hour of play takes about half a megabyte.
inline constexpr std::size_t largestFileBytes = std::size_t{256} << 20;

struct Header {
  std::string version;  // the program's version
  std::string build;    // the build that recorded it
  std::string host;     // the host that recorded it
  std::string date;     // the date it was recorded, YYYY-MM-DD
  TimeOfDay clock;      // the time of day the program started from
  // The machine's rules it was recorded under: its format version.
  MachineRules rules = MachineRules::current;
  // A clip: the program time its viewers are shown from, the run before it
  // played without pacing or pictures (0: the whole run is shown).
  std::int64_t showFromUs = 0;
};

struct KeyRecord {
  std::int64_t atUs = 0;
  std::string key;
};

struct CheckRecord {
  std::int64_t atUs = 0;
  std::uint64_t hash = 0;
  std::int64_t line = 0;
};

// How the program ended: by itself (F8, an error stop, an internal error), or
// by its host inside a wait (a close button, a signal).
enum class EndHow { program = 0, host = 1 };

struct EndRecord {
  std::int64_t atUs = 0;
  EndHow how = EndHow::program;
  int status = 0;
  std::uint64_t hash = 0;
  std::int64_t line = 0;
};

struct Replay {
  Header header;
  std::vector<KeyRecord> keys;
  std::vector<CheckRecord> checks;
  std::optional<EndRecord> end;
  // The file stops short: no end line, or its last line cut.
  bool cutShort = false;
  // The last whole line, and the latest program time it or a line before it names.
  std::int64_t lastLine = 0;
  std::int64_t lastUs = 0;
};

// A file of another version, or a damaged line.
struct FormatError {
  std::int64_t line = 0;
  std::string message;
};

// The whole file's text. Throws FormatError.
Replay parse(std::string_view text);

// The part of a replay up to program time toUs (before its end) as a file
// that stops there: its keys and checks by then, no end line, its last line
// at toUs. Played, its host ends the program at toUs and a checker lets it.
Replay partUpTo(const Replay& replay, std::int64_t toUs);

// The lines, each with its newline: the header's with its show line when it has one.
std::string headerLines(const Header& header);
std::string keyLine(const KeyRecord& key);
std::string checkLine(std::int64_t atUs, std::uint64_t hash);
std::string endLine(const EndRecord& end);

// A key string as one word of a key line, and back (nullopt: not a key word).
std::string keyWord(const std::string& key);
std::optional<std::string> keyFromWord(std::string_view word);

// FNV-1a, 64 bits.
class Fnv1a64 {
 public:
  void add(std::string_view bytes);
  void add(const std::uint8_t* bytes, std::size_t size);
  void addByte(std::uint8_t byte);
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// Where a recording's lines go. flush puts what was written where it survives
// the program (a file's data handed to the system).
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void writeLine(std::string_view line) = 0;
  virtual void flush() = 0;
};

}  // namespace qx::replay
