// The export's timing: which video frame a picture starts at, and the GIF's delays.
#include <gtest/gtest.h>

#include <cstdint>

#include "hosts/headless/export/timeline.h"
#include "platform/pacing.h"

namespace qx::headless {
namespace {

// A picture appears in the first frame after its time, so that a frame shows
// what the runner's shot at the frame's time shows.
TEST(ExportTimeline, AVideoFrameShowsThePictureShownAtItsTime) {
  const struct {
    std::int64_t us;
    std::int64_t frame;
  } cases[] = {
      {0, 1},      {16'665, 1},   {16'666, 2},           {49'999, 3},
      {50'000, 4}, {999'999, 60}, {300'000'000, 18'001}, {std::int64_t{1} << 62, std::int64_t{276701161105644}}};
  for (const auto& c : cases) EXPECT_EQ(firstVideoFrameAfter(c.us), c.frame) << c.us;
  for (const std::int64_t frame : {1, 2, 3, 59, 60, 1'000'001}) {
    EXPECT_EQ(firstVideoFrameAfter(videoFrameUs(frame) - 1), frame) << frame;
    EXPECT_EQ(firstVideoFrameAfter(videoFrameUs(frame)), frame + 1) << frame;
    EXPECT_EQ(videoFrameUs(frame), frame * 1'000'000 / 60) << frame;
  }
}

// A flash's refresh is a little longer than a sixtieth of a second: starting at
// any microsecond of three frames' time, it fills one frame, neither none nor two,
// and the picture after it starts at most one frame before its own.
TEST(ExportTimeline, AFlashFillsExactlyOneFrameWhereverItStarts) {
  const std::int64_t base = 7'200'000;
  for (std::int64_t offset = 0; offset < 50'000; ++offset) {
    VideoFrames frames;
    const std::int64_t lit = base + offset;
    frames.start(base - 200'000);
    const std::int64_t first = frames.start(lit);
    const std::int64_t back = frames.start(lit + pacing::flashShownUs);
    ASSERT_EQ(back - first, 1) << offset;
    ASSERT_LE(firstVideoFrameAfter(lit + pacing::flashShownUs) - back, 1) << offset;
  }
  // The back wall's lines are flashes one after the other: one frame each.
  VideoFrames frames;
  std::int64_t at = 50'000;  // on a frame's time
  std::int64_t frame = frames.start(at);
  for (int line = 0; line < 4; ++line) {
    at += pacing::flashShownUs;
    const std::int64_t next = frames.start(at);
    EXPECT_EQ(next, frame + 1) << line;
    frame = next;
  }
  // A longer picture keeps its own first frame, and one within a frame of the next fills none.
  EXPECT_EQ(frames.start(at + 500'000), firstVideoFrameAfter(at + 500'000));
  const std::int64_t shortStart = frames.start(at + 600'000);
  EXPECT_EQ(frames.start(at + 600'004), shortStart);
}

TEST(ExportTimeline, GifDelaysKeepTheTotalAndShowAFlashFor2Cs) {
  GifDelays delays;
  EXPECT_EQ(delays.next(41'000), 4);                         // 4.1 cs
  EXPECT_EQ(delays.next(82'000), 4);                         // 8.2: 8 in all
  EXPECT_EQ(delays.next(82'000 + pacing::flashShownUs), 2);  // 9.87: the flash at 2 cs
  EXPECT_EQ(delays.next(123'000), 2);                        // 12.3: 12 in all
  EXPECT_EQ(delays.next(124'000), 0);                        // under half a centisecond more: left out
  EXPECT_EQ(delays.next(125'000), 2);                        // 12.5 rounds to 13, shown for the shortest delay
  EXPECT_EQ(delays.next(1'000'000'000), 100'000 - 14);
  EXPECT_EQ(delays.totalCs(), 100'000);
}

}  // namespace
}  // namespace qx::headless
