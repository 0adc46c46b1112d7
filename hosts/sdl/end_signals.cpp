// The end signals, noted in a flag: the only thing a signal handler may safely do.
#include "hosts/sdl/end_signals.h"

#include <csignal>

namespace qx::sdl {

namespace {

volatile std::sig_atomic_t noted = 0;

extern "C" void noteSignal(int number) { noted = number; }

}  // namespace

void catchEndSignals() {
  std::signal(SIGTERM, noteSignal);
  std::signal(SIGINT, noteSignal);
#ifdef SIGHUP
  std::signal(SIGHUP, noteSignal);
#endif
}

int endSignal() { return noted; }

void clearEndSignal() { noted = 0; }

}  // namespace qx::sdl
