// The game's random numbers: the same sequence for the same seed on every host and build.
#pragma once

#include <cstdint>

namespace qx {

class Random {
 public:
  // Seed with a 16-bit integer.
  void seed(int seed16);
  // Uniform in [0, 1), a multiple of 2^-24 so that it is exact in single precision.
  float next();
  // The generator's whole state, for a check of what the game holds.
  std::uint64_t state() const { return state_; }
  // Back to a state it had.
  void setState(std::uint64_t state) { state_ = state; }

 private:
  std::uint64_t state_ = 0x853c49e6748fea9bULL;
};

}  // namespace qx
