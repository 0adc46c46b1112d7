// The game's pace in program time: every figure that sets how long things last.
#pragma once

#include <cstdint>

namespace qx::pacing {

// A frame's own work, before its delay turns; a wait for a tone in the frame
// is part of its work and adds to it.
inline constexpr int frameWorkMs = 40;
// One empty turn of the frame delay or the pause after a miss.
inline constexpr int delayTurnMs = 1;
// Turns of the pause after a miss (2 s).
inline constexpr int missPauseTurns = 2000;
// How often a loop that waits for a key polls.
inline constexpr int keyPollIntervalMs = 1;
// The tone generator's clock: a tone of d ticks lasts d / 18.2 s.
inline constexpr double clockTicksPerSecond = 18.2;
// A wall flash's lit picture is up for one refresh of a 60 Hz display.
inline constexpr std::int64_t flashShownUs = 16'667;

// A host that wakes from a wait later than this (a stalled machine) lets its
// clock slip by the lag, as a pause does, rather than race through frames.
inline constexpr std::int64_t longestLagUs = 100'000;

inline constexpr std::int64_t usPerMs = 1000;

}  // namespace qx::pacing
