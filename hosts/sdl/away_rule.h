// When the window being away (its focus gone, or minimised) pauses the game, and when that pause ends by itself.
#pragma once

#include <cstdint>

namespace qx::sdl {

// Away for awayUs (or minimised, at once) pauses the game. Alone, the pause
// lasts until a key, as any pause. Online the friend's game holds with it, so
// it lasts only while the window is away, and a minute at most: the focus
// back, or the minute gone, ends it. A pause the rule did not make (the Pause
// key) it never ends. Times are the real clock's.
class AwayRule {
 public:
  // A focus that comes back sooner is the window system's own doing (full screen switched): no reason to pause.
  static constexpr std::int64_t awayUs = 200'000;
  // The longest an online game holds for a window away.
  static constexpr std::int64_t longestOnlineUs = 60'000'000;

  enum class Act { none, pause, resume };

  void focusLost(std::int64_t realUs) {
    away_ = true;
    lostUs_ = realUs;
  }
  void minimised(std::int64_t realUs) {
    away_ = true;
    lostUs_ = realUs - awayUs;
  }
  void focusGained() {
    away_ = false;
    back_ = true;
  }
  // What the host does now: online or not, paused or not (and whether pausing when away is on at all).
  Act at(std::int64_t realUs, bool online, bool paused, bool pauseWhenAway) {
    if (pausing_ && !paused) pausing_ = false;
    if (pausing_ && online && (back_ || realUs - pausedUs_ >= longestOnlineUs)) {
      pausing_ = false;
      back_ = false;
      return Act::resume;
    }
    back_ = false;
    if (!away_ || realUs - lostUs_ < awayUs) return Act::none;
    away_ = false;
    if (!pauseWhenAway || paused) return Act::none;
    pausing_ = true;
    pausedUs_ = realUs;
    return Act::pause;
  }
  // Whether the pause now is the rule's own, which ends by itself online.
  bool pausing() const { return pausing_; }
  // When at() may act next without an event, or -1.
  std::int64_t nextChangeUs(bool online) const {
    if (away_) return lostUs_ + awayUs;
    if (pausing_ && online) return pausedUs_ + longestOnlineUs;
    return -1;
  }

 private:
  bool away_ = false;
  bool back_ = false;
  bool pausing_ = false;
  std::int64_t lostUs_ = 0;
  std::int64_t pausedUs_ = 0;
};

}  // namespace qx::sdl
