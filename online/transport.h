// How the two sides' messages travel: a transport sends and receives whole messages, in order.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qx::online {

using Bytes = std::vector<std::uint8_t>;

// A message as it arrived, with who sent it: on a relay a host hears every
// guest of its room, each under a name of its own; a channel with one peer
// leaves the name empty.
struct Received {
  Bytes bytes;
  std::string from;
};

// Whether the way to the other side stands: a relay's connection may drop and come back on its own
// (messages sent meanwhile may be lost on the way), a channel of its own never drops.
enum class Link { up, reconnecting };

// A channel to the other side. Messages arrive whole and in the order they
// were sent, or not at all; anything may arrive (a relay carries what anyone
// publishes on the room's subjects). No call blocks.
class Transport {
 public:
  virtual ~Transport() = default;
  // To the other side: the host's chosen guest, or the host.
  virtual void send(std::span<const std::uint8_t> bytes) = 0;
  // To one sender by its name (a host's answer to a guest it does not play with).
  virtual void sendTo(const std::string& /*peer*/, std::span<const std::uint8_t> bytes) { send(bytes); }
  // The host plays with this guest: send() goes to it from now on.
  virtual void choose(const std::string& /*peer*/) {}
  // The next message received, or nothing when none waits.
  virtual std::optional<Received> receive() = 0;
  virtual Link link() const { return Link::up; }
  // How many times the link came back after a drop: one that dropped and came back between two looks
  // counts too.
  virtual std::int64_t reconnects() const { return 0; }
  // The session has ended: nothing more is read, and nothing waits to be.
  virtual void stopReading() {}
  // This side's public key for the session, which its hellos carry (all zero: the channel seals nothing).
  virtual std::array<std::uint8_t, 32> ownKey() const { return {}; }
  // The other side's public key, from its hello: what goes between the two is sealed with keys of theirs.
  virtual void peerKey(const std::string& /*peer*/, const std::array<std::uint8_t, 32>& /*key*/) {}
};

// Two transports joined to each other in memory; either may be used from its own thread.
std::pair<std::unique_ptr<Transport>, std::unique_ptr<Transport>> memoryPair();

// A transport whose received messages arrive late: each a delay from its
// receipt, drawn from [meanUs - jitterUs, meanUs + jitterUs], and never before
// the one before it. nowUs is the clock the delay is measured on.
class DelayingTransport : public Transport {
 public:
  DelayingTransport(std::unique_ptr<Transport> inner, std::int64_t meanUs, std::int64_t jitterUs,
                    std::function<std::int64_t()> nowUs, std::uint32_t seed = 1);
  void send(std::span<const std::uint8_t> bytes) override { inner_->send(bytes); }
  void sendTo(const std::string& peer, std::span<const std::uint8_t> bytes) override { inner_->sendTo(peer, bytes); }
  void choose(const std::string& peer) override { inner_->choose(peer); }
  std::optional<Received> receive() override;
  Link link() const override { return inner_->link(); }
  std::int64_t reconnects() const override { return inner_->reconnects(); }
  void stopReading() override {
    inner_->stopReading();
    late_.clear();
  }
  std::array<std::uint8_t, 32> ownKey() const override { return inner_->ownKey(); }
  void peerKey(const std::string& peer, const std::array<std::uint8_t, 32>& key) override {
    inner_->peerKey(peer, key);
  }

 private:
  std::unique_ptr<Transport> inner_;
  std::int64_t meanUs_;
  std::int64_t jitterUs_;
  std::function<std::int64_t()> nowUs_;
  std::mt19937 random_;
  std::deque<std::pair<std::int64_t, Received>> late_;
  std::int64_t lastDueUs_ = 0;
};

}  // namespace qx::online
