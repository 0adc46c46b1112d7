/*
 * Starts nats-server as a child process on loopback ports picked at run time and stops it with the
 * object. The constructor rewrites the WebSocket listener in a copy of the project's
 * configuration, forks, and then probes the client port until it answers or the tries run out. The
 * scratch directory holds the configuration and log, so it must outlive the server. Callers check
 * ready before using the URLs.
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

// The port is left at 0 in the bind, so the kernel picks an unused one and getsockname reads it
// back. The socket is closed again so that the server can bind the number.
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

}  // namespace

RelayServer::RelayServer(const Scratch& scratch) {
  std::ifstream in(QX_SOURCE_DIR "/tools/relay/relay.conf");
  std::stringstream text;
  text << in.rdbuf();
  std::string config = text.str();
  const std::string wsListen = "listen: \"0.0.0.0:4223\"";
  const std::size_t at = config.find(wsListen);
  // The listener text must match the configuration file exactly. Otherwise nothing is started:
  // ready stays false and pid_ stays -1.
  if (at == std::string::npos) return;
  wsPort = freePort();
  config.replace(at, wsListen.size(), "listen: \"127.0.0.1:" + std::to_string(wsPort) + "\"");
  scratch.write("relay.conf", config);
  port = freePort();
  const std::string configPath = scratch.path("relay.conf");
  const std::string logPath = scratch.path("relay.log");
  const std::string portText = std::to_string(port);
  pid_ = ::fork();
  // The child sends its output to the log before exec. execlp returns only on failure, and _exit
  // then ends the child without running the exit handlers copied from the test.
  if (pid_ == 0) {
    const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(log, 1);
    ::dup2(log, 2);
    ::execlp("nats-server", "nats-server", "-c", configPath.c_str(), "-a", "127.0.0.1", "-p", portText.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Up to 500 tries 10 ms apart, so about five seconds of waiting for a server that never answers.
  for (int i = 0; i < 500 && !accepts(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ready = accepts(port);
}

// The guard matters because kill with -1 or 0 would signal whole groups of processes. waitpid
// reaps the child, so the server is gone before its directory can be removed.
RelayServer::~RelayServer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace qx::test
