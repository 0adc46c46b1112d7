// Reading a replay file whole and bounded, then its records.
#include "platform/services/replay_read.h"

#include "platform/services/file_service.h"

namespace qx::replay {

// Loads the whole file under a size cap, then parses it, turning each failure into a result and a
// reason. Text that could not be read whole never reaches the parser.
static_assert(largestFileBytes == std::size_t{256} << 20, "the reason below names the size");

FileReading readFile(const std::string& path, Replay& replay, std::string& why) {
  std::string text;
  why.clear();
  switch (readWholeFile(path, largestFileBytes, text, why)) {
    case FileRead::read: break;
    case FileRead::missing: why = "no such file"; return FileReading::unreadable;
    case FileRead::tooLong: why = "it is over 256 MiB"; return FileReading::unreadable;
    // why stays as readWholeFile left it.
    case FileRead::failed: return FileReading::unreadable;
  }
  try {
    // When parse throws, the assignment has not begun, so replay keeps what it held.
    replay = parse(text);
  } catch (const FormatError& error) {
    why = error.message;
    return FileReading::refused;
  }
  return FileReading::read;
}

}  // namespace qx::replay
