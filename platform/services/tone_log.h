// The tone log the hosts write for their tests: a line for each tone the game starts.
#pragma once

#include <cstdint>
#include <string>

namespace qx {

// Program milliseconds as the logs write them: whole, or with up to three decimals ("1234", "1234.5").
std::string formatMs(std::int64_t us);

// "<program time ms> <frequency Hz> <length in clock ticks>\n": "1234.5 880 2\n".
std::string toneLogLine(std::int64_t startUs, int frequencyHz, float durationTicks);

}  // namespace qx
