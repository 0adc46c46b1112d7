// The relay client on Debian's libnats.
#include <nats/nats.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <sstream>
#include <vector>

#include "online/relay/relay.h"
#include "online/relay/sodium_kit.h"
#include "online/room_code.h"
#include "online/room_subjects.h"
#include "online/seal.h"
#include "online/watch.h"

namespace qx::online {

namespace {

class NatsTransport : public Transport {
 public:
  // In the room of this name (online/seal.h), as this side: a guest under its name.
  NatsTransport(const std::string& url, const std::string& room, Role side, const std::string& guestName);
  ~NatsTransport() override;
  NatsTransport(const NatsTransport&) = delete;
  NatsTransport& operator=(const NatsTransport&) = delete;

  const std::string& error() const { return error_; }
  void send(std::span<const std::uint8_t> bytes) override;
  void sendTo(const std::string& peer, std::span<const std::uint8_t> bytes) override;
  void choose(const std::string& peer) override;
  std::optional<Received> receive() override;
  Link link() const override;
  std::int64_t reconnects() const override { return reconnects_.load(); }
  void reconnected() { ++reconnects_; }
  void stopReading() override;
  // Called on the client's thread with each message of the subjects this side reads.
  void received(const char* subject, const void* data, int size);

 private:
  void publish(const std::string& subject, std::span<const std::uint8_t> bytes);

  std::string room_;
  Role side_;
  natsOptions* options_ = nullptr;
  natsConnection* connection_ = nullptr;
  natsSubscription* subscription_ = nullptr;
  // Where send() goes: the host's subject for a guest, the chosen guest's for the host (none before).
  std::string sendSubject_;
  std::string error_;
  std::mutex mutex_;
  std::deque<Received> received_;
  std::atomic<std::int64_t> reconnects_ = 0;
  bool reading_ = true;
};

// What waits to be taken is bounded: a side polls many times a second, and a game sends some 60 messages a
// second, so this much is a flood, and what comes beyond it is dropped.
constexpr std::size_t mostWaitingMessages = 2048;

// The relay carries messages of up to 1 kB (tools/relay/relay.conf): the longest sealed one fits.
static_assert(largestMessageBytes + sealOverheadBytes <= 1024);

// A relay's addresses, one or several (the nodes of a cluster), comma-separated.
std::vector<std::string> relayUrls(const std::string& urls) {
  std::vector<std::string> list;
  std::istringstream in(urls);
  for (std::string url; std::getline(in, url, ',');) {
    const std::size_t begin = url.find_first_not_of(' ');
    if (begin == std::string::npos) continue;
    list.push_back(url.substr(begin, url.find_last_not_of(' ') - begin + 1));
  }
  return list;
}

// Why a connection could not be made, in the player's words where the relay said why.
std::string connectError(const std::string& urls, natsStatus status) {
  const std::string said = nats_GetLastError(nullptr) == nullptr ? "" : nats_GetLastError(nullptr);
  // The server's own cap (its "maximum connections exceeded", which the client may read as the connection
  // closing after the server's greeting), and the cap of the front of a public relay, which closes a
  // connection before the server could greet it (a NATS server always speaks first).
  const bool closedOnUs = status == NATS_CONNECTION_CLOSED || said.find("EOF") != std::string::npos ||
                          (status == NATS_PROTOCOL_ERROR && said.find("got ''") != std::string::npos);
  if (said.find("maximum connections") != std::string::npos || closedOnUs) return "The relay is full: try again later";
  // Nothing listens there, or the name is no machine's.
  if (status == NATS_NO_SERVER)
    return "the relay " + urls + " did not answer: is it running, and is its address right?";
  if (status == NATS_TIMEOUT) return "the relay " + urls + " did not answer in 5 s: is it a relay of online games?";
  // The client's general status says nothing of its own; its last error says what went wrong.
  if (status == NATS_ERR && !said.empty()) return "the relay " + urls + ": " + said;
  return "the relay " + urls + ": " + natsStatus_GetText(status);
}

void onReconnected(natsConnection*, void* closure) { static_cast<NatsTransport*>(closure)->reconnected(); }

// The closure is the `this` given at subscribing. The callback owns the message and has to destroy
// it, but only after received() is done with the subject and data that belong to it.
void onMessage(natsConnection*, natsSubscription*, natsMsg* message, void* closure) {
  static_cast<NatsTransport*>(closure)->received(natsMsg_GetSubject(message), natsMsg_GetData(message),
                                                 natsMsg_GetDataLength(message));
  natsMsg_Destroy(message);
}

NatsTransport::NatsTransport(const std::string& url, const std::string& room, Role side, const std::string& guestName)
    : room_(room), side_(side) {
  std::string reads = hostReads(room);
  if (side == Role::guest) {
    sendSubject_ = guestSendsOn(room, guestName);
    reads = guestReads(room, guestName);
  }
  const std::vector<std::string> urls = relayUrls(url);
  std::vector<const char*> servers;
  for (const std::string& each : urls) servers.push_back(each.c_str());
  if (servers.empty()) {
    error_ = "no relay address";
    return;
  }
  natsStatus status = natsOptions_Create(&options_);
  // Each message goes out at once: a key waits for nothing.
  if (status == NATS_OK) status = natsOptions_SetSendAsap(options_, true);
  // The addresses in the order given (the first is the nearest), then those the cluster names.
  if (status == NATS_OK) status = natsOptions_SetServers(options_, servers.data(), static_cast<int>(servers.size()));
  if (status == NATS_OK) status = natsOptions_SetNoRandomize(options_, true);
  if (status == NATS_OK) status = natsOptions_SetTimeout(options_, 5000);
  // A dropped connection comes back on its own, to this node or another, for as long as the session wants
  // it; what is sent meanwhile waits in a buffer of its own. A dead link is seen within a few seconds.
  if (status == NATS_OK) status = natsOptions_SetMaxReconnect(options_, -1);
  if (status == NATS_OK) status = natsOptions_SetReconnectWait(options_, 250);
  if (status == NATS_OK) status = natsOptions_SetReconnectJitter(options_, 250, 1000);
  if (status == NATS_OK) status = natsOptions_SetReconnectBufSize(options_, 1 << 20);
  if (status == NATS_OK) status = natsOptions_SetPingInterval(options_, 2000);
  if (status == NATS_OK) status = natsOptions_SetMaxPingsOut(options_, 2);
  if (status == NATS_OK) status = natsOptions_SetReconnectedCB(options_, onReconnected, this);
  if (status == NATS_OK) status = natsConnection_Connect(&connection_, options_);
  if (status == NATS_OK) status = natsConnection_Subscribe(&subscription_, connection_, reads.c_str(), onMessage, this);
  // The relay has the subscription before the first message goes out.
  if (status == NATS_OK) status = natsConnection_FlushTimeout(connection_, 5000);
  if (status != NATS_OK) error_ = connectError(url, status);
}

// The subscription goes first, then the flush gives messages still in the buffer, such as a last
// Leave, up to a second to go out before the connection closes. The options go last.
NatsTransport::~NatsTransport() {
  if (subscription_ != nullptr) natsSubscription_Destroy(subscription_);
  if (connection_ != nullptr) {
    natsConnection_FlushTimeout(connection_, 1000);
    natsConnection_Destroy(connection_);
  }
  if (options_ != nullptr) natsOptions_Destroy(options_);
}

void NatsTransport::publish(const std::string& subject, std::span<const std::uint8_t> bytes) {
  // A host that has not chosen a guest has an empty sendSubject_, so its send() ends here without
  // an error.
  if (connection_ == nullptr || subject.empty()) return;
  natsConnection_Publish(connection_, subject.c_str(), bytes.data(), static_cast<int>(bytes.size()));
}

void NatsTransport::send(std::span<const std::uint8_t> bytes) { publish(sendSubject_, bytes); }

void NatsTransport::sendTo(const std::string& peer, std::span<const std::uint8_t> bytes) {
  publish(side_ == Role::host ? hostSendsTo(room_, peer) : sendSubject_, bytes);
}

void NatsTransport::choose(const std::string& peer) {
  if (side_ == Role::host) sendSubject_ = hostSendsTo(room_, peer);
}

void NatsTransport::received(const char* subject, const void* data, int size) {
  if (size < 0) return;
  std::string from;
  if (side_ == Role::host) {
    // The host reads qxroom.ROOM.g.*: the sender is the subject's last part.
    std::optional<std::string> guest = guestOfSubject(room_, subject == nullptr ? "" : subject);
    if (!guest) return;
    from = std::move(*guest);
  }
  const auto* begin = static_cast<const std::uint8_t*>(data);
  const std::lock_guard lock(mutex_);
  if (!reading_ || received_.size() >= mostWaitingMessages) return;
  received_.push_back({Bytes(begin, begin + size), std::move(from)});
}

Link NatsTransport::link() const {
  if (connection_ == nullptr) return Link::reconnecting;
  return natsConnection_Status(connection_) == NATS_CONN_STATUS_CONNECTED ? Link::up : Link::reconnecting;
}

void NatsTransport::stopReading() {
  if (subscription_ != nullptr) natsSubscription_Unsubscribe(subscription_);
  const std::lock_guard lock(mutex_);
  reading_ = false;
  received_.clear();
}

std::optional<Received> NatsTransport::receive() {
  const std::lock_guard lock(mutex_);
  // An empty queue returns at once, so polling never waits for a message.
  if (received_.empty()) return std::nullopt;
  Received received = std::move(received_.front());
  received_.pop_front();
  return received;
}

}  // namespace

bool relayAvailable() { return true; }

std::optional<std::string> watchCodeFor(const std::string& roomCode) {
  const SealKit* kit = sodiumKit();
  if (kit == nullptr) return std::nullopt;
  return watchCodeOf(*kit, roomCode);
}

std::unique_ptr<Transport> connectToRelay(const std::string& url, const std::string& code, Role side,
                                          std::string& error) {
  const SealKit* kit = sodiumKit();
  if (kit == nullptr) {
    error = "no secure random source for the seal of online play";
    return nullptr;
  }
  std::string guestName;
  if (side == Role::guest) {
    const std::optional<std::string> name = secureGuestName();
    if (!name) {
      error = "no secure random source for a guest's name";
      return nullptr;
    }
    guestName = *name;
  }
  // The code never travels: the room is named by its hash and its messages go sealed with its keys.
  const RoomSecrets secrets = roomSecrets(*kit, code);
  auto transport = std::make_unique<NatsTransport>(url, secrets.name, side, guestName);
  if (!transport->error().empty()) {
    error = transport->error();
    return nullptr;
  }
  return std::make_unique<SealedTransport>(std::move(transport), *kit, secrets, side, guestName);
}

}  // namespace qx::online
