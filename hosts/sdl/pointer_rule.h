// When the mouse pointer shows over the window: not in full screen, and in a window only while it moves.
#pragma once

#include <cstdint>

namespace qx::sdl {

// The pointer hides in full screen, and in a window once it has stood still
// for stillUs; a move shows it again in a window. Times are the real clock's.
class PointerRule {
 public:
  static constexpr std::int64_t stillUs = 2'000'000;

  void moved(std::int64_t realUs) { movedUs_ = realUs; }
  void setFullScreen(bool full) { fullScreen_ = full; }
  bool shown(std::int64_t realUs) const { return !fullScreen_ && realUs - movedUs_ < stillUs; }
  // When shown() changes next without a move, or -1 when it does not.
  std::int64_t nextChangeUs(std::int64_t realUs) const { return shown(realUs) ? movedUs_ + stillUs : -1; }

 private:
  std::int64_t movedUs_ = 0;
  bool fullScreen_ = false;
};

}  // namespace qx::sdl
