// What the window's tests and its benchmark watch of a run, handed on as it happens.
#pragma once

#include <cstdint>

namespace qx::sdl {

// Sees the run from the window host: the renderer it drew with, each tone the
// game starts, and how many times the window was drawn by each program time
// the waits reach. Watching changes nothing of the run.
class WindowObserver {
 public:
  virtual ~WindowObserver() = default;
  // The window is open, drawn by this renderer ("accelerated", "software").
  virtual void opened(const char* rendererKind) = 0;
  // The game starts a tone at program time startUs.
  virtual void tone(std::int64_t startUs, int frequencyHz, float durationTicks) = 0;
  // A wait is at program time nowUs, the window drawn presents times so far.
  virtual void waited(std::int64_t nowUs, std::int64_t presents) = 0;
  // The window closes at program time nowUs, drawn presents times in all.
  virtual void closed(std::int64_t nowUs, std::int64_t presents) = 0;
};

}  // namespace qx::sdl
