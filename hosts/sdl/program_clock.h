// Program time on the window host: the steady clock since the program started, less the time paused, at a replay's
// speed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace qx::sdl {

// Read from the game thread and the sound thread alike; changed by the game
// thread only. Program time runs from an anchor (a real time and the program
// time then) at a rate in quarters: 4 is real time, 1 a quarter of it (a
// replay watched slowly), 64 sixteen times as fast.
class ProgramClock {
 public:
  static constexpr int realRate = 4;

  ProgramClock() : start_(std::chrono::steady_clock::now()) {}

  std::int64_t nowUs() const {
    for (;;) {
      const std::uint32_t before = version_.load(std::memory_order_acquire);
      const std::int64_t frozen = frozenUs_.load(std::memory_order_relaxed);
      const std::int64_t anchorReal = anchorRealUs_.load(std::memory_order_relaxed);
      const std::int64_t anchorProgram = anchorProgramUs_.load(std::memory_order_relaxed);
      const int rate = rate_.load(std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      if ((before & 1) != 0 || version_.load(std::memory_order_relaxed) != before) continue;
      if (frozen >= 0) return frozen;
      return anchorProgram + (realUs() - anchorReal) * rate / realRate;
    }
  }
  // Real time since the start, paused or not.
  std::int64_t realUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count();
  }
  // The real moment at which program time reaches us (while it runs).
  std::chrono::steady_clock::time_point at(std::int64_t us) const {
    const std::int64_t realAt = anchorRealUs_.load() + (us - anchorProgramUs_.load()) * realRate / rate_.load();
    return start_ + std::chrono::microseconds(realAt);
  }

  // Program time stands still until resume.
  void pause() {
    if (frozenUs_.load() < 0) change([this] { frozenUs_.store(nowUnlocked()); });
  }
  void resume() {
    if (frozenUs_.load() < 0) return;
    change([this] {
      anchorProgramUs_.store(frozenUs_.load());
      anchorRealUs_.store(realUs());
      frozenUs_.store(-1);
    });
  }
  bool paused() const { return frozenUs_.load() >= 0; }
  // Program time steps back by us (the host fell behind), as if paused that long.
  void slip(std::int64_t us) {
    change([&] { anchorProgramUs_.store(anchorProgramUs_.load() - us); });
  }
  // Program time from now on runs at this rate (quarters of real time).
  void setRate(int rate) {
    change([&] {
      reanchor(nowUnlocked());
      rate_.store(rate);
    });
  }
  int rate() const { return rate_.load(); }
  // Program time is us now (a replay's jump, or its start again), paused or not.
  void setNow(std::int64_t us) {
    change([&] {
      if (frozenUs_.load() >= 0) {
        frozenUs_.store(us);
      } else {
        reanchor(us);
      }
    });
  }

 private:
  std::int64_t nowUnlocked() const {
    const std::int64_t frozen = frozenUs_.load();
    if (frozen >= 0) return frozen;
    return anchorProgramUs_.load() + (realUs() - anchorRealUs_.load()) * rate_.load() / realRate;
  }
  void reanchor(std::int64_t programUs) {
    anchorRealUs_.store(realUs());
    anchorProgramUs_.store(programUs);
  }
  // A change the sound thread sees whole or not at all.
  template <typename Change>
  void change(Change&& apply) {
    version_.fetch_add(1, std::memory_order_acq_rel);
    apply();
    version_.fetch_add(1, std::memory_order_acq_rel);
  }

  std::chrono::steady_clock::time_point start_;
  std::atomic<std::uint32_t> version_{0};
  std::atomic<std::int64_t> anchorRealUs_{0};
  std::atomic<std::int64_t> anchorProgramUs_{0};
  std::atomic<std::int64_t> frozenUs_{-1};
  std::atomic<int> rate_{realRate};
};

}  // namespace qx::sdl
