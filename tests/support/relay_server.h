// A relay of online games for a test: nats-server with the project's configuration on free loopback ports.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/headless_run.h"

namespace qx::test {

// nats-server with tools/relay/relay.conf (its WebSocket listener moved to a
// free loopback port too), for the object's life; its configuration and its
// log ("relay.log") in the scratch directory.
class RelayServer {
 public:
  explicit RelayServer(const Scratch& scratch);
  ~RelayServer();
  // The nodes of a cluster (tools/relay/cluster.conf), joined by routes on free loopback ports.
  static std::vector<std::unique_ptr<RelayServer>> cluster(const Scratch& scratch, int nodes);
  // The server is killed without a word (as a machine that fails), or started again on its ports.
  void kill();
  bool start();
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
  RelayServer(const Scratch& scratch, const std::string& name, const std::string& config);
  std::string configPath_;
  std::string logPath_;
  pid_t pid_ = -1;
};

// Debian's nginx with tools/relay/front.conf in front of a relay, on a free loopback port, holding each
// address to perAddress connections, for the object's life; its log ("front.log") in the scratch directory.
class RelayFront {
 public:
  RelayFront(const Scratch& scratch, int relayPort, int perAddress);
  ~RelayFront();
  RelayFront(const RelayFront&) = delete;
  RelayFront& operator=(const RelayFront&) = delete;
  std::string url() const { return "nats://127.0.0.1:" + std::to_string(port); }

  int port = 0;
  bool ready = false;

 private:
  pid_t pid_ = -1;
};

}  // namespace qx::test
