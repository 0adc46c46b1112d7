// The messages two sides of an online game exchange: small and binary, the protocol's version byte first.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/host.h"

namespace qx::online {

// The protocol's version: the first byte of every message. A hello keeps its
// layout in every version, so that a peer of another one is named when refused.
inline constexpr std::uint8_t protocolVersion = 3;
// The first version whose hellos carry the session's number.
inline constexpr std::uint8_t sessionNumberVersion = 2;

// A message is at most this long; the relay refuses longer ones.
inline constexpr std::size_t largestMessageBytes = 512;
// A keys message holds at most this many keys.
inline constexpr std::size_t mostKeysInMessage = 32;

enum class Kind : std::uint8_t { hello = 1, keys = 2, sentUpTo = 3, check = 4, pause = 5, leave = 6, full = 7 };

enum class Role : std::uint8_t { host = 1, guest = 2 };

// A side's public key for one session (X25519, online/seal.h); all zero: none.
using PublicKey = std::array<std::uint8_t, 32>;

// Who the sender is: its role, its protocol version and build, and its time of
// day (the guest starts its program from the host's). A guest numbers its
// hellos; the host's answer carries the number of the hello it answers.
// session: the host's fresh random number for this session, in its answers;
// a guest's hellos carry it back once it has heard one (0 before), and the
// host plays only with a guest whose hello did. It follows the build, and a
// hello of an earlier version has none and decodes as 0.
// key: the sender's fresh public key for this session (online/seal.h), after
// the session's number; both sides seal with keys only the two of them can
// derive from it once they have heard each other's (none in a hello of an earlier build).
struct Hello {
  Role role = Role::host;
  std::uint8_t protocol = protocolVersion;
  std::uint8_t number = 0;
  TimeOfDay clock;
  std::string build;
  std::uint64_t session = 0;
  PublicKey key{};
};

// A key string with the program time it enters at on both sides.
struct StampedKey {
  std::int64_t atUs = 0;
  std::string key;
};

struct Keys {
  std::vector<StampedKey> keys;
};

// Every key of the sender stamped at or before upToUs has been sent. It also tells the link: the program time
// the sender has reached, its real clock (in its own microseconds), and the last real clock it heard from the
// receiver with how long ago it heard it (-1: none yet), from which the receiver takes a round trip.
struct SentUpTo {
  std::int64_t upToUs = 0;
  std::int64_t reachedUs = 0;
  std::int64_t clockUs = 0;
  std::int64_t echoUs = 0;
  std::int64_t echoAgeUs = -1;
};

// The sender's check hash at this whole second of program time.
struct Check {
  std::int64_t atUs = 0;
  std::uint64_t hash = 0;
};

struct Pause {
  bool on = false;
};

struct Leave {};

// The host's answer to a guest's hello when it already plays with another guest.
struct Full {};

using Message = std::variant<Hello, Keys, SentUpTo, Check, Pause, Leave, Full>;

std::vector<std::uint8_t> encode(const Message& message);

// The message in bytes, or nothing for bytes that are not one of this
// protocol's messages of its exact size (a hello of any version decodes).
std::optional<Message> decode(std::span<const std::uint8_t> bytes);

}  // namespace qx::online
