// How the two sides' messages travel: a transport sends and receives whole messages, in order.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <utility>
#include <vector>

namespace qx::online {

using Bytes = std::vector<std::uint8_t>;

// A channel to the other side. Messages arrive whole and in the order they
// were sent, or not at all; anything may arrive (a relay carries what anyone
// publishes on the room's subjects). Neither call blocks.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual void send(std::span<const std::uint8_t> bytes) = 0;
  // The next message received, or nothing when none waits.
  virtual std::optional<Bytes> receive() = 0;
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
  std::optional<Bytes> receive() override;

 private:
  std::unique_ptr<Transport> inner_;
  std::int64_t meanUs_;
  std::int64_t jitterUs_;
  std::function<std::int64_t()> nowUs_;
  std::mt19937 random_;
  std::deque<std::pair<std::int64_t, Bytes>> late_;
  std::int64_t lastDueUs_ = 0;
};

}  // namespace qx::online
