// Program time on the window host: the steady clock since the program started.
#pragma once

#include <chrono>
#include <cstdint>

namespace qx::sdl {

// Read from the game thread and the sound thread alike.
class ProgramClock {
 public:
  ProgramClock() : start_(std::chrono::steady_clock::now()) {}
  std::int64_t nowUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count();
  }
  std::chrono::steady_clock::time_point at(std::int64_t us) const { return start_ + std::chrono::microseconds(us); }

 private:
  std::chrono::steady_clock::time_point start_;
};

}  // namespace qx::sdl
