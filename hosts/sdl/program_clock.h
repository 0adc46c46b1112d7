// Program time on the window host: the steady clock since the program started, less the time paused.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace qx::sdl {

// Read from the game thread and the sound thread alike; paused and resumed by
// the game thread only.
class ProgramClock {
 public:
  ProgramClock() : start_(std::chrono::steady_clock::now()) {}

  std::int64_t nowUs() const {
    const std::int64_t frozen = frozenUs_.load();
    if (frozen >= 0) return frozen;
    return realUs() - pausedUs_.load();
  }
  // Real time since the start, paused or not.
  std::int64_t realUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count();
  }
  // The real moment at which program time reaches us (while it runs).
  std::chrono::steady_clock::time_point at(std::int64_t us) const {
    return start_ + std::chrono::microseconds(us + pausedUs_.load());
  }

  // Program time stands still until resume.
  void pause() {
    if (frozenUs_.load() < 0) frozenUs_.store(nowUs());
  }
  void resume() {
    const std::int64_t frozen = frozenUs_.load();
    if (frozen < 0) return;
    pausedUs_.store(realUs() - frozen);
    frozenUs_.store(-1);
  }
  bool paused() const { return frozenUs_.load() >= 0; }
  // Program time steps back by us (the host fell behind), as if paused that long.
  void slip(std::int64_t us) { pausedUs_.store(pausedUs_.load() + us); }

 private:
  std::chrono::steady_clock::time_point start_;
  std::atomic<std::int64_t> pausedUs_{0};
  std::atomic<std::int64_t> frozenUs_{-1};
};

}  // namespace qx::sdl
