// The host's own words over the picture the window shows: a short notice, the paused picture's message, a replay's
// line in full screen.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/sdl/layout.h"
#include "hosts/sdl/notice_layout.h"

namespace qx::sdl {

// Drawn over the picture (in a window and in full screen), never into the
// game's screen, so F12's pictures and the runner's shots are without them.
// Each change says whether the window is to be drawn again.
class WindowNotices {
 public:
  // A short line at the picture's foot (or where place says) until untilRealUs
  // (-1: until the next one or clear). A new notice replaces the one shown.
  bool show(const std::string& text, std::int64_t untilRealUs, NoticePlace place = NoticePlace::bottom);
  bool clear();
  // When the notice shown goes (-1: not by itself).
  std::int64_t untilRealUs() const { return untilRealUs_; }
  // The picture dimmed, with text in its middle; empty for none.
  bool showPaused(const std::string& text);
  // A line at the picture's top left in full screen only; empty for none.
  bool setFullScreenLine(const std::string& line);

  // A watched replay's seek bar: where it stands (at) and the serves (marks),
  // each a share of the replay's length from 0 to 1; not shown: none.
  bool setSeekBar(bool shown, double at, const std::vector<double>& marks);

  // Over the picture where it stands in the window (box), full screen or not.
  void draw(SDL_Renderer* renderer, const Box& box, bool fullScreen) const;

 private:
  std::string fullScreenLine_;
  std::string notice_;
  NoticePlace place_ = NoticePlace::bottom;
  std::int64_t untilRealUs_ = -1;
  std::string pausedMessage_;
  bool seekShown_ = false;
  double seekAt_ = 0;
  std::vector<double> seekMarks_;
};

}  // namespace qx::sdl
