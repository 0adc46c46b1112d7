// A relay of online games for a test: nats-server with the project's configuration on free loopback ports.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/headless_run.h"

namespace qx::test {

// nats-server with tools/relay/relay.conf (its WebSocket listener moved to a
// free loopback port too), for the object's life; its configuration and its
// log ("relay.log") in the scratch directory.
class RelayServer {
 public:
  explicit RelayServer(const Scratch& scratch);
  ~RelayServer();
  RelayServer(const RelayServer&) = delete;
  RelayServer& operator=(const RelayServer&) = delete;

  // For windows and the runner, and for pages.
  std::string url() const { return "nats://127.0.0.1:" + std::to_string(port); }
  std::string pageUrl() const { return "ws://127.0.0.1:" + std::to_string(wsPort); }

  int port = 0;
  int wsPort = 0;
  // It accepts connections.
  bool ready = false;

 private:
  pid_t pid_ = -1;
};

}  // namespace qx::test
