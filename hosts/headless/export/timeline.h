// When each shown picture appears in an export: video frames at 60 a second, GIF delays in centiseconds.
#pragma once

#include <cstdint>

namespace qx::headless {

inline constexpr int videoFramesPerSecond = 60;

// The program time of a video frame, rounded down to a microsecond.
std::int64_t videoFrameUs(std::int64_t frame);

// The first video frame whose time (videoFrameUs) is after a program time.
// A video frame shows what the runner's shot at its time shows: the last
// picture shown before that time. A picture shown at a time comes after the
// wait that ends then, and what the game held through the wait is what it
// showed before.
std::int64_t firstVideoFrameAfter(std::int64_t us);

// Which video frame each picture starts at, the pictures handed in order of
// program time: the first frame after its program time, except that a
// picture up for no longer than a flash (one refresh) fills exactly one frame;
// the refresh is a little longer than a sixtieth of a second, so by its program
// times alone a flash would now and then fill two (the picture after it then
// starts a frame before its own time). A picture that starts at the same frame
// as the next one fills none.
class VideoFrames {
 public:
  std::int64_t start(std::int64_t atUs);

 private:
  std::int64_t lastUs_ = 0;
  std::int64_t lastFrame_ = 0;
};

// The delays of a GIF's frames in centiseconds: each picture's end rounded to
// the nearest centisecond less the delays before it, so that the total stays
// true to program time however many frames there are; a picture that would
// get no time at all is left out (0), and one that gets any gets at least
// 2 cs, the shortest delay viewers keep (a flash's 16.7 ms shows as 2 cs, and
// the next picture gives the time back).
class GifDelays {
 public:
  // The delay of the picture that ends at endUs, or 0 to leave it out (a
  // delay above a GIF's 16 bits is the writer's to split).
  std::int64_t next(std::int64_t endUs);
  std::int64_t totalCs() const { return writtenCs_; }

 private:
  std::int64_t writtenCs_ = 0;
};

}  // namespace qx::headless
