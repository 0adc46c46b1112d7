// What a run shows and sounds, handed on to something that keeps it (the video and GIF export).
#pragma once

#include <cstdint>

#include "platform/screen.h"

namespace qx::headless {

// Sees the run as a player would: every picture at the program time it is
// shown, every tone at its program time, and the program time the run ends at.
// The calls come in order of program time.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // This picture is shown from atUs until the next one.
  virtual void picture(const Pixels& pixels, std::int64_t atUs) = 0;
  // A tone of the program's frequency sounds from startUs for durationUs.
  virtual void tone(int frequencyHz, std::int64_t startUs, std::int64_t durationUs) = 0;
};

}  // namespace qx::headless
