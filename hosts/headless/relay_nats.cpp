// The relay client on Debian's libnats.
#include <nats/nats.h>

#include <deque>
#include <mutex>

#include "hosts/headless/relay_client.h"

namespace qx::headless {

namespace {

// Incoming messages arrive on the client library's thread and wait in a queue until the caller
// takes them with receive, so the two threads meet only under mutex_. The three library handles
// stay null until their step of the constructor succeeds, and the destructor and send rely on
// that.
class NatsTransport : public online::Transport {
 public:
  NatsTransport(const std::string& url, const std::string& code, online::Role side);
  ~NatsTransport() override;
  // The subscription holds this object's address and the destructor frees the handles, so a copy
  // would free them twice.
  NatsTransport(const NatsTransport&) = delete;
  NatsTransport& operator=(const NatsTransport&) = delete;

  // Empty when every step of the constructor went well.
  const std::string& error() const { return error_; }
  void send(std::span<const std::uint8_t> bytes) override;
  std::optional<online::Bytes> receive() override;
  // Called on the client's thread with each message of the other side's subject.
  void received(const void* data, int size);

 private:
  natsOptions* options_ = nullptr;
  natsConnection* connection_ = nullptr;
  natsSubscription* subscription_ = nullptr;
  std::string sendSubject_;
  std::string error_;
  // Guards received_ alone; the other members are set in the constructor.
  std::mutex mutex_;
  std::deque<online::Bytes> received_;
};

// The callback owns the message and must destroy it, which is possible at once because received
// copies the bytes.
void onMessage(natsConnection*, natsSubscription*, natsMsg* message, void* closure) {
  static_cast<NatsTransport*>(closure)->received(natsMsg_GetData(message), natsMsg_GetDataLength(message));
  natsMsg_Destroy(message);
}

// Each step runs only if those before it succeeded, so status keeps the first failure. Nothing is
// thrown for it: error_ is set, and the destructor frees whatever was made.
NatsTransport::NatsTransport(const std::string& url, const std::string& code, online::Role side)
    : sendSubject_(roomSubject(code, side)) {
  const online::Role other = side == online::Role::host ? online::Role::guest : online::Role::host;
  natsStatus status = natsOptions_Create(&options_);
  // Each message goes out at once: a key waits for nothing.
  if (status == NATS_OK) status = natsOptions_SetSendAsap(options_, true);
  if (status == NATS_OK) status = natsOptions_SetURL(options_, url.c_str());
  // In milliseconds, so connecting gives up after five seconds.
  if (status == NATS_OK) status = natsOptions_SetTimeout(options_, 5000);
  if (status == NATS_OK) status = natsConnection_Connect(&connection_, options_);
  if (status == NATS_OK) {
    status = natsConnection_Subscribe(&subscription_, connection_, roomSubject(code, other).c_str(), onMessage, this);
  }
  // The relay has the subscription before the first message goes out.
  if (status == NATS_OK) status = natsConnection_FlushTimeout(connection_, 5000);
  if (status != NATS_OK) error_ = "the relay " + url + ": " + natsStatus_GetText(status);
}

// The reverse of the order of making. The flush gives messages already published up to a second to
// leave before the connection goes.
NatsTransport::~NatsTransport() {
  if (subscription_ != nullptr) natsSubscription_Destroy(subscription_);
  if (connection_ != nullptr) {
    natsConnection_FlushTimeout(connection_, 1000);
    natsConnection_Destroy(connection_);
  }
  if (options_ != nullptr) natsOptions_Destroy(options_);
}

void NatsTransport::send(std::span<const std::uint8_t> bytes) {
  if (connection_ == nullptr) return;
  natsConnection_Publish(connection_, sendSubject_.c_str(), bytes.data(), static_cast<int>(bytes.size()));
}

// An empty message is queued like any other, so receive can return empty bytes, which differ from
// nullopt.
void NatsTransport::received(const void* data, int size) {
  if (size < 0) return;
  const auto* begin = static_cast<const std::uint8_t*>(data);
  const std::lock_guard lock(mutex_);
  received_.emplace_back(begin, begin + size);
}

// Returns at once, oldest message first; nullopt means none is waiting.
std::optional<online::Bytes> NatsTransport::receive() {
  const std::lock_guard lock(mutex_);
  if (received_.empty()) return std::nullopt;
  online::Bytes bytes = std::move(received_.front());
  received_.pop_front();
  return bytes;
}

}  // namespace

std::unique_ptr<online::Transport> connectToRelay(const std::string& url, const std::string& code, online::Role side,
                                                  std::string& error) {
  // On failure the half-made transport is destroyed on return, after its error text has been
  // copied out.
  auto transport = std::make_unique<NatsTransport>(url, code, side);
  if (!transport->error().empty()) {
    error = transport->error();
    return nullptr;
  }
  return transport;
}

}  // namespace qx::headless
