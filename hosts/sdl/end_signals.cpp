// The end signals, noted in a flag, and on POSIX systems a byte into a pipe that a thread of its own
// waits on: the only things a signal handler may safely do.
#include "hosts/sdl/end_signals.h"

#include <csignal>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace qx::sdl {

namespace {

volatile std::sig_atomic_t noted = 0;

#ifndef _WIN32
int wakePipe[2] = {-1, -1};
#endif

extern "C" void noteSignal(int number) {
  noted = number;
#ifndef _WIN32
  if (wakePipe[1] >= 0) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &byte, 1);
    errno = saved;
  }
#endif
}

#ifndef _WIN32
// Noted from now on, unless the program started with it ignored.
void catchUnlessIgnored(int number) {
  struct sigaction before {};
  if (::sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(number, &action, nullptr);
}
#endif

// Starts the thread that calls wake for each noted signal; false when there is no such way.
bool startWaker(std::function<void()> wake) {
#ifdef _WIN32
  (void)wake;
  return false;
#else
  if (wakePipe[0] < 0) return false;
  std::thread([wake = std::move(wake)] {
    for (;;) {
      char byte = 0;
      const ssize_t got = ::read(wakePipe[0], &byte, 1);
      if (got == 1) {
        wake();
      } else if (got == 0 || errno != EINTR) {
        return;
      }
    }
  }).detach();
  return true;
#endif
}

}  // namespace

void catchEndSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
#ifdef _WIN32
    for (const int number : {SIGTERM, SIGINT}) {
      if (std::signal(number, noteSignal) == SIG_IGN) std::signal(number, SIG_IGN);
    }
#else
    // The pipe before the handlers, so that a signal from the first moment wakes the waits once they begin.
    if (::pipe(wakePipe) == 0) {
      for (const int end : wakePipe) ::fcntl(end, F_SETFD, FD_CLOEXEC);
      ::fcntl(wakePipe[1], F_SETFL, O_NONBLOCK);
    } else {
      wakePipe[0] = wakePipe[1] = -1;
    }
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) catchUnlessIgnored(number);
    // A reader that went away (of standard error, of a pipe) fails the write, which is told as a
    // failed write, instead of ending the game and cutting its recording short.
    ::signal(SIGPIPE, SIG_IGN);
#endif
  });
}

bool wakeOnEndSignals(std::function<void()> wake) {
  catchEndSignals();
  static std::once_flag once;
  static bool wakes = false;
  std::call_once(once, [&wake] { wakes = startWaker(std::move(wake)); });
  return wakes;
}

int endSignal() { return noted; }

void clearEndSignal() { noted = 0; }

}  // namespace qx::sdl
