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

// Starts the thread that calls wake for each noted signal; false when there is no such way.
bool startWaker(std::function<void()> wake) {
#ifdef _WIN32
  (void)wake;
  return false;
#else
  if (::pipe(wakePipe) != 0) return false;
  for (const int end : wakePipe) ::fcntl(end, F_SETFD, FD_CLOEXEC);
  ::fcntl(wakePipe[1], F_SETFL, O_NONBLOCK);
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

bool catchEndSignals(std::function<void()> wake) {
  static std::once_flag once;
  static bool wakes = false;
  std::call_once(once, [&wake] {
    wakes = startWaker(std::move(wake));
    std::signal(SIGTERM, noteSignal);
    std::signal(SIGINT, noteSignal);
#ifdef SIGHUP
    std::signal(SIGHUP, noteSignal);
#endif
  });
  return wakes;
}

int endSignal() { return noted; }

void clearEndSignal() { noted = 0; }

}  // namespace qx::sdl
