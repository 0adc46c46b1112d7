// The tone generator's timer: the frequency it really sounds for a requested one.
#pragma once

#include <algorithm>
#include <cmath>

namespace qx {

// The timer's input clock; a tone is this divided by a whole divisor.
inline constexpr double timerClockHz = 1193182.0;

// The square wave's frequency for a tone of frequencyHz: the timer clock over
// the whole divisor nearest to timerClockHz / frequencyHz.
inline double timerFrequencyHz(int frequencyHz) {
  const double divisor = std::max(1.0, std::round(timerClockHz / frequencyHz));
  return timerClockHz / divisor;
}

}  // namespace qx
