// A replay file read by a host to play it: the one size it may have, and why one is not played.
#pragma once

#include <string>

#include "platform/replay_file.h"

namespace qx::replay {

enum class FileReading { read = 0, unreadable = 1, refused = 2 };

// Reads and parses the replay file at path, bounded by largestFileBytes and
// without waiting on a pipe or a device. why says why it is not played: for
// one that cannot be read, "no such file", "it is over 256 MiB" or the
// system's reason; for one refused, the line and what is wrong with it.
FileReading readFile(const std::string& path, Replay& replay, std::string& why);

}  // namespace qx::replay
