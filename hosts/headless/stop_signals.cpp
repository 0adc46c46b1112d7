// Catching the stop signals: the handler only remembers the signal and wakes a blocked read.
#include "hosts/headless/stop_signals.h"

#include <csignal>
#include <initializer_list>

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace qx::headless {

namespace {

volatile std::sig_atomic_t caught = 0;
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
int wakePipe[2] = {-1, -1};

void onStopSignal(int number) {
  const int savedErrno = errno;
  if (caught == 0) caught = number;
  const char byte = 0;
  if (wakePipe[1] >= 0 && ::write(wakePipe[1], &byte, 1) < 0) {
    // The pipe is full: a wake-up already waits.
  }
  errno = savedErrno;
}
#endif

}  // namespace

void catchStopSignals() {
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
  if (::pipe(wakePipe) == 0) {
    for (const int end : wakePipe) {
      ::fcntl(end, F_SETFD, FD_CLOEXEC);
      ::fcntl(end, F_SETFL, O_NONBLOCK);
    }
  }
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocked read returns and the runner stops
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
#endif
}

int caughtStopSignal() { return caught; }

int stopSignalWakeFd() {
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
  return wakePipe[0];
#else
  return -1;
#endif
}

}  // namespace qx::headless
