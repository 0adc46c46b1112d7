/*
 * Carries messages between two in-memory ends through mutex-guarded queues, and can hold back what
 * another transport receives. Each queue is filled by one end and emptied by the other, which
 * keeps order per direction. Delayed messages move only when receive is polled.
 */
#include "online/transport.h"

#include <algorithm>

namespace qx::online {
namespace {

struct Queue {
  std::mutex mutex;
  std::deque<Bytes> messages;
};

class MemoryEnd : public Transport {
 public:
  MemoryEnd(std::shared_ptr<Queue> out, std::shared_ptr<Queue> in) : out_(std::move(out)), in_(std::move(in)) {}
  void send(std::span<const std::uint8_t> bytes) override {
    const std::lock_guard lock(out_->mutex);
    out_->messages.emplace_back(bytes.begin(), bytes.end());
  }
  std::optional<Received> receive() override {
    const std::lock_guard lock(in_->mutex);
    if (in_->messages.empty()) return std::nullopt;
    Received received{std::move(in_->messages.front()), {}};
    in_->messages.pop_front();
    return received;
  }

 private:
  std::shared_ptr<Queue> out_;
  std::shared_ptr<Queue> in_;
};

}  // namespace

std::pair<std::unique_ptr<Transport>, std::unique_ptr<Transport>> memoryPair() {
  auto one = std::make_shared<Queue>();
  auto two = std::make_shared<Queue>();
  // The queues are swapped, so what one end sends the other receives; shared ownership lets either
  // end outlive the other.
  return {std::make_unique<MemoryEnd>(one, two), std::make_unique<MemoryEnd>(two, one)};
}

DelayingTransport::DelayingTransport(std::unique_ptr<Transport> inner, std::int64_t meanUs, std::int64_t jitterUs,
                                     std::function<std::int64_t()> nowUs, std::uint32_t seed)
    : inner_(std::move(inner)), meanUs_(meanUs), jitterUs_(jitterUs), nowUs_(std::move(nowUs)), random_(seed) {}

std::optional<Received> DelayingTransport::receive() {
  const std::int64_t now = nowUs_();
  // Empties inner_ first, so a delay counts from this poll.
  while (std::optional<Received> bytes = inner_->receive()) {
    std::uniform_int_distribution<std::int64_t> delay(meanUs_ - jitterUs_, meanUs_ + jitterUs_);
    // Keeps late_ sorted, so checking its front is enough: after a due time of 1115, a message
    // drawn for 1100 also waits until 1115.
    lastDueUs_ = std::max(lastDueUs_, now + delay(random_));
    late_.emplace_back(lastDueUs_, std::move(*bytes));
  }
  if (late_.empty() || late_.front().first > now) return std::nullopt;
  Received received = std::move(late_.front().second);
  late_.pop_front();
  return received;
}

}  // namespace qx::online
