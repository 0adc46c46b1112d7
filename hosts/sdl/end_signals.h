// The signals that ask the window to end (SIGTERM, SIGINT, and SIGHUP where there is one).
#pragma once

#include <functional>

namespace qx::sdl {

// From now on those signals are only noted, for the host's waits to see; one
// that was ignored when the program started stays ignored (so that nohup
// keeps SIGHUP from ending it), and SIGPIPE is ignored, so that a write it
// would end fails as a write. First thing in main, so that no signal finds
// the program without its handlers; later calls do nothing.
void catchEndSignals();

// Catches them (catchEndSignals) and, when it can, has a noted signal call
// wake (from a thread of its own, never from the signal handler) so that a
// sleeping wait sees it at once, a signal noted before included; returns
// whether it can. Once per program: later calls only say whether it can.
bool wakeOnEndSignals(std::function<void()> wake);

// The signal that asked the program to end, or 0.
int endSignal();
// Forget a noted signal (for tests).
void clearEndSignal();

}  // namespace qx::sdl
