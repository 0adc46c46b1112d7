// The tone log's lines.
#include "platform/services/tone_log.h"

#include <algorithm>
#include <cstdio>

namespace qx {

// Builds a tone's log line, its start turned from microseconds into milliseconds by formatMs.
std::string formatMs(std::int64_t us) {
  std::string text = std::to_string(us / 1000);
  const std::int64_t fraction = us % 1000;
  if (fraction == 0) return text;
  char decimals[8];
  std::snprintf(decimals, sizeof decimals, ".%03lld", static_cast<long long>(fraction));
  // For 1234500 this is ".500", trimmed to ".5"; the fraction is not zero here, so a digit
  // remains.
  std::string tail = decimals;
  while (tail.back() == '0') tail.pop_back();
  return text + tail;
}

std::string toneLogLine(std::int64_t startUs, int frequencyHz, float durationTicks) {
  char line[96];
  const int size = std::snprintf(line, sizeof line, "%s %d %g\n", formatMs(startUs).c_str(), frequencyHz,
                                 static_cast<double>(durationTicks));
  // snprintf returns the full length even when it cuts the line, so the size is held to the
  // buffer.
  return std::string(line, static_cast<std::size_t>(std::clamp(size, 0, int{sizeof line} - 1)));
}

}  // namespace qx
