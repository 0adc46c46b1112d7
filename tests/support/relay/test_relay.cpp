// qx_test_relay: a relay of online games for the tests that are scripts (the window's under Xvfb).
//
// It starts nats-server with the project's configuration on free loopback
// ports, prints "nats://127.0.0.1:PORT ws://127.0.0.1:PORT" on one line, and
// stops it when its standard input ends (or on SIGTERM). Exit status 1 when
// the relay does not start (its log on standard error).
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "tests/support/relay_server.h"

namespace {

volatile sig_atomic_t stopped = 0;

void stop(int) { stopped = 1; }

}  // namespace

int main() {
  qx::test::Scratch scratch;
  {
    qx::test::RelayServer relay(scratch);
    if (!relay.ready) {
      std::fprintf(stderr, "qx_test_relay: nats-server did not start:\n%s\n", scratch.read("relay.log").c_str());
      return 1;
    }
    std::printf("%s %s\n", relay.url().c_str(), relay.pageUrl().c_str());
    std::fflush(stdout);
    struct sigaction action {};
    action.sa_handler = stop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    char byte = 0;
    while (!stopped && ::read(STDIN_FILENO, &byte, 1) > 0) {
    }
  }
  return 0;
}
