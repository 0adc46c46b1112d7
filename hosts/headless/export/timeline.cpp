// Video frames and GIF delays from program time.
#include "hosts/headless/export/timeline.h"

#include <algorithm>

#include "platform/pacing.h"

namespace qx::headless {

namespace {
// 60 frames a second: 3 frames every 50 000 us.
constexpr std::int64_t usPerThreeFrames = 50'000;
}  // namespace

std::int64_t videoFrameUs(std::int64_t frame) {
  return frame / 3 * usPerThreeFrames + frame % 3 * usPerThreeFrames / 3;
}

std::int64_t firstVideoFrameAfter(std::int64_t us) {
  // videoFrameUs(k) > us exactly when k * 50 000 / 3 >= us + 1 (both sides
  // whole): the ceiling of 3 (us + 1) / 50 000, split so that no product overflows.
  const std::int64_t whole = (us + 1) / usPerThreeFrames;
  const std::int64_t rest = (us + 1) % usPerThreeFrames;
  return 3 * whole + (3 * rest + usPerThreeFrames - 1) / usPerThreeFrames;
}

std::int64_t VideoFrames::start(std::int64_t atUs) {
  std::int64_t frame = std::max(firstVideoFrameAfter(atUs), lastFrame_);
  if (atUs - lastUs_ <= pacing::flashShownUs) frame = std::min(frame, lastFrame_ + 1);
  lastUs_ = atUs;
  lastFrame_ = frame;
  return frame;
}

std::int64_t GifDelays::next(std::int64_t endUs) {
  const std::int64_t endCs = (endUs + 5'000) / 10'000;
  if (endCs <= writtenCs_) return 0;
  const std::int64_t delay = std::max<std::int64_t>(endCs - writtenCs_, 2);
  writtenCs_ += delay;
  return delay;
}

}  // namespace qx::headless
