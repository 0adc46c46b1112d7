// The game's three ways of turning a real into a whole number, in one place.
#pragma once

#include <cmath>

namespace qx {

// Nearest integer, halves away from zero (2.5 -> 3, -2.5 -> -3): how every
// real becomes a screen coordinate, row, column or frequency.
inline int roundHalfAway(float value) { return static_cast<int>(std::lround(value)); }

// "INT": the largest integer not greater than the value (-0.5 -> -1).
inline float intFloor(float value) { return std::floor(value); }

// "div": integer division truncating toward zero.
inline int divTrunc(int dividend, int divisor) { return dividend / divisor; }

}  // namespace qx
