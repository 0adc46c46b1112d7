// A TCP proxy for tests of online play: a link of a given delay and jitter in front of a relay, on a free
// loopback port.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qx::test {

// A socket listening on a free loopback port, and the port (0 when none could be had).
inline int listenOnLoopback(int& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  port = 0;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 8) != 0) {
    return listener;
  }
  socklen_t size = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return listener;
}

// A TCP proxy on a free loopback port in front of the relay: each chunk of bytes, either way, is passed on
// meanMs give or take jitterMs after it came, never before the chunk before it.
class DelayingProxy {
 public:
  DelayingProxy(int targetPort, int meanMs, int jitterMs)
      : targetPort_(targetPort), meanMs_(meanMs), jitterMs_(jitterMs) {
    listener_ = listenOnLoopback(port);
    if (port == 0) return;
    acceptor_ = std::thread([this] { acceptAll(); });
  }
  ~DelayingProxy() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    {
      const std::lock_guard lock(mutex_);
      for (const int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& pump : pumps_) pump.join();
    for (const int fd : sockets_) ::close(fd);
    ::close(listener_);
  }
  DelayingProxy(const DelayingProxy&) = delete;
  DelayingProxy& operator=(const DelayingProxy&) = delete;
  std::string url() const { return "nats://127.0.0.1:" + std::to_string(port); }

  int port = 0;

 private:
  void acceptAll() {
    for (unsigned seed = 1; !stopping_; ++seed) {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      const int server = ::socket(AF_INET, SOCK_STREAM, 0);
      // Each chunk goes on as it is due, as the link it stands for would carry it: no waiting to fill a packet.
      const int on = 1;
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(targetPort_));
      {
        const std::lock_guard lock(mutex_);
        sockets_.push_back(client);
        sockets_.push_back(server);
      }
      if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::shutdown(client, SHUT_RDWR);
        continue;
      }
      pumps_.emplace_back([this, client, server, seed] { pump(client, server, seed * 2); });
      pumps_.emplace_back([this, client, server, seed] { pump(server, client, seed * 2 + 1); });
    }
  }

  // From one socket to the other, each chunk held for its delay by a writer of its own.
  void pump(int from, int to, unsigned seed) {
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::pair<Clock::time_point, std::string>> held;
    bool done = false;
    std::thread writer([&] {
      for (;;) {
        std::unique_lock lock(mutex);
        arrived.wait(lock, [&] { return done || !held.empty(); });
        if (held.empty()) break;
        auto [due, bytes] = std::move(held.front());
        held.pop_front();
        lock.unlock();
        std::this_thread::sleep_until(due);
        for (std::size_t at = 0; at < bytes.size();) {
          const ssize_t size = ::send(to, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
          if (size <= 0) break;
          at += static_cast<std::size_t>(size);
        }
      }
      ::shutdown(to, SHUT_WR);
    });
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(meanMs_ - jitterMs_, meanMs_ + jitterMs_);
    Clock::time_point last;
    char buffer[65536];
    for (;;) {
      const ssize_t size = ::read(from, buffer, sizeof buffer);
      if (size <= 0) break;
      last = std::max(last, Clock::now() + std::chrono::milliseconds(delayMs(random)));
      const std::lock_guard lock(mutex);
      held.emplace_back(last, std::string(buffer, static_cast<std::size_t>(size)));
      arrived.notify_one();
    }
    {
      const std::lock_guard lock(mutex);
      done = true;
    }
    arrived.notify_one();
    writer.join();
  }

  int targetPort_;
  int meanMs_;
  int jitterMs_;
  int listener_ = -1;
  std::atomic<bool> stopping_ = false;
  std::thread acceptor_;
  std::vector<std::thread> pumps_;
  std::mutex mutex_;
  std::vector<int> sockets_;
};

}  // namespace qx::test
