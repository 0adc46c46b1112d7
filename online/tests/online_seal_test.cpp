// The seal of a room's messages on the relay: the room's name and keys from its code, and a message that was
// forged, altered, replayed, sent back to its sender or to another guest arriving as no message, which the
// session drops and counts, never acting on it.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "online/protocol.h"
#include "online/relay/sodium_kit.h"
#include "online/seal.h"
#include "online/session.h"

namespace qx::online {
namespace {

const std::string code = "7K2Q-XM9D-4RTB-0WZH";

TEST(OnlineSeal, TheRoomsNameAndKeysComeFromItsCodeByAHashBothKindsOfHostHave) {
  const auto kit = sodiumKit();
  ASSERT_TRUE(kit);
  const RoomSecrets secrets = roomSecrets(*kit, code);
  // The first 128 bits of SHA-512("quorvix room " + code), as Python's hashlib computes it too.
  EXPECT_EQ(secrets.name, "C4B2BBRB1X1HQK44Y7W2KZZQF8");
  EXPECT_EQ(secrets.hostKey[0], 0x55);
  EXPECT_EQ(secrets.guestKey[0], 0xa9);
  EXPECT_NE(roomSecrets(*kit, "7K2Q-XM9D-4RTB-0WZJ").name, secrets.name);
}

// The relay as the room's subjects make it: what a guest publishes reaches the host under the guest's
// name, what the host sends reaches the guest it names. A stranger may take, copy and put anything.
struct Wire {
  std::deque<Received> toHost;
  std::map<std::string, std::deque<Bytes>> toGuest;
};

struct HostEnd : Transport {
  explicit HostEnd(Wire& relay) : wire(relay) {}
  void send(std::span<const std::uint8_t> bytes) override { sendTo(chosen, bytes); }
  void sendTo(const std::string& peer, std::span<const std::uint8_t> bytes) override {
    wire.toGuest[peer].emplace_back(bytes.begin(), bytes.end());
  }
  void choose(const std::string& peer) override { chosen = peer; }
  std::optional<Received> receive() override {
    if (wire.toHost.empty()) return std::nullopt;
    Received next = std::move(wire.toHost.front());
    wire.toHost.pop_front();
    return next;
  }
  Wire& wire;
  std::string chosen;
};

struct GuestEnd : Transport {
  GuestEnd(Wire& relay, std::string guestName) : wire(relay), name(std::move(guestName)) {}
  void send(std::span<const std::uint8_t> bytes) override {
    wire.toHost.push_back({Bytes(bytes.begin(), bytes.end()), name});
  }
  std::optional<Received> receive() override {
    std::deque<Bytes>& mine = wire.toGuest[name];
    if (mine.empty()) return std::nullopt;
    Received next{std::move(mine.front()), {}};
    mine.pop_front();
    return next;
  }
  Wire& wire;
  std::string name;
};

// A host and a guest of one room, sealed, and their sessions; started.
struct SealedRoom {
  explicit SealedRoom(const std::string& guestCode = code) {
    const auto kit = sodiumKit();
    hostEnd = std::make_unique<SealedTransport>(std::make_unique<HostEnd>(wire), *kit, roomSecrets(*kit, code),
                                                Role::host, "");
    guestEnd = std::make_unique<SealedTransport>(std::make_unique<GuestEnd>(wire, "GUEST"), *kit,
                                                 roomSecrets(*kit, guestCode), Role::guest, "GUEST");
    const auto clock = [this] { return nowUs; };
    host = std::make_unique<Session>(*hostEnd, SessionOptions{Role::host, "build", {10, 20, 30}, clock});
    guest = std::make_unique<Session>(*guestEnd, SessionOptions{Role::guest, "build", {1, 2, 3}, clock});
    for (int i = 0; i < 3; ++i) {
      guest->poll();
      host->poll();
    }
  }
  Wire wire;
  std::int64_t nowUs = 0;
  std::unique_ptr<Transport> hostEnd;
  std::unique_ptr<Transport> guestEnd;
  std::unique_ptr<Session> host;
  std::unique_ptr<Session> guest;
};

TEST(OnlineSeal, ARoomPlaysSealedAndOnlyItsCodeOpensIt) {
  SealedRoom room;
  EXPECT_EQ(room.host->state(), State::playing);
  EXPECT_EQ(room.guest->state(), State::playing);
  room.guest->pressLocal("a", 0);
  room.guest->reached(500'000, true);
  room.host->poll();
  const std::optional<SessionKey> key = room.host->nextKey(500'000);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key, "j");
  EXPECT_EQ(room.host->dropped(), 0);

  // A guest with another code opens nothing of the room's, nor the room anything of its.
  SealedRoom wrong("7K2Q-XM9D-4RTB-0WZJ");
  EXPECT_EQ(wrong.host->state(), State::connecting);
  EXPECT_EQ(wrong.guest->state(), State::connecting);
  EXPECT_GT(wrong.host->dropped(), 0);
}

TEST(OnlineSeal, AForgedAlteredReplayedReflectedOrMisdirectedMessageIsDroppedAndCounted) {
  SealedRoom room;
  room.guest->reached(300'000, true);
  room.host->reached(300'000, true);
  // What a stranger on the relay saw of each side.
  const Bytes guests = room.wire.toHost.back().bytes;
  const Bytes hosts = room.wire.toGuest["GUEST"].back();
  room.host->poll();
  room.guest->poll();
  const std::int64_t hostDropped = room.host->dropped();
  const std::int64_t guestDropped = room.guest->dropped();
  ASSERT_EQ(hostDropped, 0);

  std::vector<Bytes> altered;
  for (std::size_t at = 0; at < guests.size(); ++at) {
    Bytes flipped = guests;
    flipped[at] ^= 0x01;
    altered.push_back(flipped);
  }
  const std::vector<std::pair<const char*, std::vector<Received>>> toHost = {
      {"forged", {{Bytes(guests.size(), 0x5a), "GUEST"}, {encode(Leave{}), "GUEST"}, {{}, "GUEST"}}},
      {"replayed", {{guests, "GUEST"}}},
      {"sent back to its sender", {{hosts, "GUEST"}}},
      {"put on another guest's subject", {{guests, "OTHER"}}},
  };
  std::int64_t expected = hostDropped;
  for (const auto& [what, messages] : toHost) {
    for (const Received& message : messages) room.wire.toHost.push_back(message);
    room.host->poll();
    expected += static_cast<std::int64_t>(messages.size());
    EXPECT_EQ(room.host->dropped(), expected) << what;
  }
  for (const Bytes& bytes : altered) room.wire.toHost.push_back({bytes, "GUEST"});
  room.host->poll();
  EXPECT_EQ(room.host->dropped(), expected + static_cast<std::int64_t>(altered.size())) << "altered";
  EXPECT_EQ(room.host->state(), State::playing);
  EXPECT_EQ(room.host->mayRunToUs(), 300'000 + room.guest->inputDelayUs() - 1);

  // The guest alike: its own message back, the host's again, the host's to another guest.
  room.wire.toGuest["GUEST"].push_back(guests);
  room.wire.toGuest["GUEST"].push_back(hosts);
  room.guest->poll();
  EXPECT_EQ(room.guest->dropped(), guestDropped + 2);
  EXPECT_EQ(room.guest->state(), State::playing);
}

// One who holds the room's code (a watcher given it, say) can seal as either side with the room's keys,
// from either side's name and with any sequence number; once the two sides seal with their session's keys,
// nothing it sends in their names is taken: not keys, not a leave, not a hello asking for everything again.
TEST(OnlineSeal, OneWhoHoldsTheCodeCannotSpeakForEitherSideOnceTheSessionHasItsKeys) {
  SealedRoom room;
  ASSERT_EQ(room.host->state(), State::playing);
  room.guest->reached(300'000, true);
  room.host->poll();
  room.host->reached(300'000, true);
  room.guest->poll();
  const std::int64_t hostDropped = room.host->dropped();
  const std::int64_t guestDropped = room.guest->dropped();
  ASSERT_EQ(hostDropped, 0);

  const auto kit = sodiumKit();
  SealedTransport asGuest(std::make_unique<GuestEnd>(room.wire, "GUEST"), *kit, roomSecrets(*kit, code), Role::guest,
                          "GUEST");
  SealedTransport asHost(std::make_unique<HostEnd>(room.wire), *kit, roomSecrets(*kit, code), Role::host, "");
  asHost.choose("GUEST");
  const std::vector<Message> forged = {Keys{{{400'000, std::string(1, '\x1b')}}},
                                       Keys{{{400'000, "j"}}},
                                       SentUpTo{9'000'000},
                                       Pause{true},
                                       Check{1'000'000, 1},
                                       Hello{Role::guest, protocolVersion, rejoinHello, {1, 2, 3}, "build"},
                                       Leave{}};
  // Enough of each that its sequence numbers pass the sides' own.
  for (int round = 0; round < 20; ++round) {
    for (const Message& message : forged) {
      asGuest.send(encode(message));
      Message other = message;
      if (auto* hello = std::get_if<Hello>(&other)) hello->role = Role::host;
      if (auto* keys = std::get_if<Keys>(&other)) keys->keys[0].key = std::string(1, '\x1b');
      asHost.send(encode(other));
    }
  }
  room.host->poll();
  room.guest->poll();
  const auto sent = static_cast<std::int64_t>(20 * forged.size());
  EXPECT_EQ(room.host->dropped(), hostDropped + sent);
  EXPECT_EQ(room.guest->dropped(), guestDropped + sent);
  for (Session* side : {room.host.get(), room.guest.get()}) {
    EXPECT_EQ(side->state(), State::playing);
    EXPECT_FALSE(side->peerPaused());
    EXPECT_FALSE(side->nextKey(10'000'000));
  }
  EXPECT_EQ(room.host->mayRunToUs(), 300'000 + room.guest->inputDelayUs() - 1);

  // And the two sides still hear each other.
  room.guest->pressLocal("a", 300'000);
  room.guest->reached(900'000, true);
  room.host->poll();
  const std::optional<SessionKey> key = room.host->nextKey(1'000'000);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key, "j");
}

}  // namespace
}  // namespace qx::online
