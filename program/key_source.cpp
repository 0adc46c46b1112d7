// The player's keys and a replay's as the game's key sources.
#include "program/key_source.h"

#include <algorithm>
#include <cstdio>

#include "platform/platform.h"

namespace qx {

bool PlayerKeys::press(Platform& platform, const std::string& key, std::int64_t nowUs) {
  platform.enterKeyAt(key, nowUs);
  return true;
}

std::int64_t ReplayKeys::enterUpTo(Platform& platform, std::int64_t nowUs, std::int64_t untilUs) {
  if (feed_ != nullptr) feed_->poll();
  // While live, knownUpToUs can lie behind nowUs, and the max keeps program time from running
  // backwards: at 500 with the last line at 400, the reach stays 500.
  const std::int64_t reachUs = std::min(untilUs, std::max(nowUs, knownUpToUs()));
  while (nextKeyUs() <= reachUs) {
    const replay::KeyRecord& key = takeKey();
    platform.enterKeyAt(key.key, key.atUs);
  }
  return reachUs;
}

std::int64_t ReplayKeys::hostEndUs() const {
  if (!replay_.end) return replay_.lastUs;
  return replay_.end->how == replay::EndHow::host ? replay_.end->atUs : never;
}

std::optional<std::string> ReplayKeys::takeEndMessage() {
  // restartAt clears endTold_, so a replay run again can give its message again.
  if (live() || !stopsShort() || endTold_ || nextKey_ < replay_.keys.size()) return std::nullopt;
  endTold_ = true;
  return "the replay stops short: played to its last whole line, line " + std::to_string(replay_.lastLine);
}

std::string ReplayKeys::speedText() const {
  const int quarters = rate();
  // The rates below 4 are 1 and 2, giving 1/4x and 1/2x; the others are multiples of 4, so no
  // division here loses a remainder.
  if (quarters < 4) return "1/" + std::to_string(4 / quarters) + "x";
  return std::to_string(quarters / 4) + "x";
}

void ReplayKeys::setSpeed(double factor) {
  // Climbs from the slowest rate, relying on ascending order: factor 3 is 12 quarters, which
  // passes 8 and stops before 16, giving 2x.
  speed_ = 0;
  while (speed_ + 1 < rates.size() && rates[speed_ + 1] <= factor * 4.0) ++speed_;
}

std::string ReplayKeys::timeText(std::int64_t atUs) {
  const std::int64_t seconds = atUs / 1'000'000;
  char time[32];
  // Minutes don't roll over into hours: 3725 seconds reads 62:05.
  std::snprintf(time, sizeof time, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return time;
}

std::string ReplayKeys::titleLine(std::int64_t nowUs, bool paused) const {
  std::string line = "replay " + speedText() + " " + timeText(nowUs) + " / " + timeText(lengthUs());
  if (live()) line = "watching live " + speedText() + " " + timeText(nowUs);
  if (paused) line += " (paused)";
  return line;
}

double ReplayKeys::jumpProgress(std::int64_t nowUs) const {
  // Covers no jump (jumpToUs is -1) and an empty one, which would divide by zero.
  if (jumpToUs <= jumpFromUs) return 1;
  return static_cast<double>(nowUs - jumpFromUs) / static_cast<double>(jumpToUs - jumpFromUs);
}

}  // namespace qx
