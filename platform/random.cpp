// A small, fully specified generator (PCG32) so every host and build draws the same numbers.
#include "platform/random.h"

namespace qx {

namespace {

constexpr std::uint64_t multiplier = 6364136223846793005ULL;
constexpr std::uint64_t increment = 1442695040888963407ULL;

}  // namespace

void Random::seed(int seed16) {
  state_ = 0;
  next();
  state_ += static_cast<std::uint64_t>(static_cast<std::uint16_t>(seed16));
  next();
}

float Random::next() {
  const std::uint64_t old = state_;
  state_ = old * multiplier + increment;
  const auto xorShifted = static_cast<std::uint32_t>(((old >> 18U) ^ old) >> 27U);
  const auto rotation = static_cast<std::uint32_t>(old >> 59U);
  const std::uint32_t bits = (xorShifted >> rotation) | (xorShifted << ((32U - rotation) & 31U));
  // The top 24 bits, so the value is exact in single precision and below 1.
  return static_cast<float>(bits >> 8U) * (1.0F / 16777216.0F);
}

}  // namespace qx
