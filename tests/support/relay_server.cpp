/*
 * Runs nats-server and nginx as child processes on loopback ports for tests. Each constructor
 * takes a configuration from the source tree, puts its own ports or limits into the text and
 * writes it to the scratch directory; then the server is forked and its port polled until it
 * accepts a connection or the tries run out. A constructor that returns early because its text was
 * not found leaves ready false and no child running. The destructors signal the child and wait for
 * it.
 */
#include "tests/support/relay_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace qx::test {
namespace {

// Binding to port 0 makes the kernel choose an unused port, which getsockname reads back. The
// socket is closed so that the server can bind that port itself.
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

std::string sourceFile(const std::string& path) {
  std::ifstream in(QX_SOURCE_DIR "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Changes the first match only; without a match the text stays as it was and the result is false.
bool replaceIn(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) return false;
  text.replace(at, from.size(), to);
  return true;
}

}  // namespace

RelayServer::RelayServer(const Scratch& scratch) : RelayServer(scratch, "relay", "") {}

RelayServer::RelayServer(const Scratch& scratch, const std::string& name, const std::string& config) {
  std::string relay = sourceFile("tools/relay/relay.conf");
  wsPort = freePort();
  if (!replaceIn(relay, "listen: \"0.0.0.0:4223\"", "listen: \"127.0.0.1:" + std::to_string(wsPort) + "\"")) return;
  scratch.write(name + "-relay.conf", relay);
  // An empty config means a lone relay, which runs on relay.conf directly. A cluster node's config
  // includes that file instead, under the node's own name, so that nodes sharing a scratch
  // directory do not overwrite each other's.
  std::string node = config.empty() ? relay : config;
  if (!config.empty() && !replaceIn(node, "include \"relay.conf\"", "include \"" + name + "-relay.conf\"")) return;
  scratch.write(name + ".conf", node);
  port = freePort();
  configPath_ = scratch.path(name + ".conf");
  logPath_ = scratch.path(name + ".log");
  start();
}

bool RelayServer::start() {
  // The path is set only after both replacements have worked, so an empty one means there is no
  // configuration to run.
  if (configPath_.empty()) return false;
  const std::string portText = std::to_string(port);
  pid_ = ::fork();
  if (pid_ == 0) {
    // Appending keeps the log of the earlier run when the server is started again after kill().
    const int log = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(log, 1);
    ::dup2(log, 2);
    ::execlp("nats-server", "nats-server", "-c", configPath_.c_str(), "-a", "127.0.0.1", "-p", portText.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Up to 500 tries 10 ms apart give the server about five seconds to come up.
  for (int i = 0; i < 500 && !accepts(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ready = accepts(port);
  return ready;
}

void RelayServer::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  // With no pid left, a second kill(), such as the destructor's, does nothing, and start() may
  // fork anew.
  pid_ = -1;
  ready = false;
}

std::vector<std::unique_ptr<RelayServer>> RelayServer::cluster(const Scratch& scratch, int nodes) {
  std::vector<int> routePorts;
  // All route ports are chosen before any node is made, because each node's configuration names
  // the ports of the others.
  for (int i = 0; i < nodes; ++i) routePorts.push_back(freePort());
  std::vector<std::unique_ptr<RelayServer>> cluster;
  for (int i = 0; i < nodes; ++i) {
    std::string config = sourceFile("tools/relay/cluster.conf");
    std::string routes;
    for (int j = 0; j < nodes; ++j) {
      if (j != i)
        routes += (routes.empty() ? "\"" : ", \"") + ("nats://127.0.0.1:" + std::to_string(routePorts[j])) + "\"";
    }
    replaceIn(config, "listen: \"0.0.0.0:6222\"", "listen: \"127.0.0.1:" + std::to_string(routePorts[i]) + "\"");
    replaceIn(config, "routes: []", "routes: [" + routes + "]");
    // The constructor is private, so std::make_unique could not call it.
    cluster.push_back(std::unique_ptr<RelayServer>(new RelayServer(scratch, "node" + std::to_string(i), config)));
  }
  return cluster;
}

RelayServer::~RelayServer() { kill(); }

RelayFront::RelayFront(const Scratch& scratch, int relayPort, int perAddress) {
  std::string config = sourceFile("tools/relay/front.conf");
  if (!replaceIn(config, "@SCRATCH@", scratch.directory()) ||
      !replaceIn(config, "@PER_ADDRESS@", std::to_string(perAddress))) {
    return;
  }
  port = freePort();
  // The last brace closes the block that front.conf leaves open.
  config += "  server { listen 127.0.0.1:" + std::to_string(port) +
            "; proxy_pass 127.0.0.1:" + std::to_string(relayPort) + "; }\n}\n";
  scratch.write("front.conf", config);
  const std::string configPath = scratch.path("front.conf");
  const std::string logPath = scratch.path("front.log");
  const std::string prefix = scratch.directory();
  pid_ = ::fork();
  if (pid_ == 0) {
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(log, 1);
    ::dup2(log, 2);
    ::execlp("nginx", "nginx", "-e", "stderr", "-p", prefix.c_str(), "-c", configPath.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int i = 0; i < 500 && !accepts(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ready = accepts(port);
}

RelayFront::~RelayFront() {
  // SIGTERM, unlike SIGKILL, lets nginx stop its worker processes before it exits.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace qx::test
