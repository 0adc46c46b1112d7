// The signals that ask the window to end (SIGTERM, SIGINT, and SIGHUP where there is one).
#pragma once

#include <functional>

namespace qx::sdl {

// From now on those signals are only noted, for the host's waits to see. When
// it can, a noted signal also calls wake (from a thread of its own, never from
// the signal handler) so that a sleeping wait sees it at once; returns whether
// it can. Once per program: later calls only say whether it can.
bool catchEndSignals(std::function<void()> wake);
// The signal that asked the program to end, or 0.
int endSignal();
// Forget a noted signal (for tests).
void clearEndSignal();

}  // namespace qx::sdl
