// The signals that ask the window to end (SIGTERM, SIGINT, and SIGHUP where there is one).
#pragma once

namespace qx::sdl {

// From now on those signals are only noted; the host's waits see them.
void catchEndSignals();
// The signal that asked the program to end, or 0.
int endSignal();
// Forget a noted signal (for tests).
void clearEndSignal();

}  // namespace qx::sdl
