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
  static bool caughtAlready = false;
  if (caughtAlready) return;
  caughtAlready = true;
  if (::pipe(wakePipe) == 0) {
    for (const int end : wakePipe) {
      ::fcntl(end, F_SETFD, FD_CLOEXEC);
      ::fcntl(end, F_SETFL, O_NONBLOCK);
    }
  } else {
    wakePipe[0] = wakePipe[1] = -1;
  }
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocked read returns and the runner stops
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    // One ignored when the runner started stays ignored: nohup keeps SIGHUP from stopping it.
    struct sigaction before {};
    if (::sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(number, &action, nullptr);
  }
  // A write to a closed pipe (standard error read by nobody) or past the file size limit fails
  // where it is made, and the run ends as any failed write ends it, cleaning up, instead of dying.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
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
