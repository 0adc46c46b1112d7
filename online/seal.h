// A room's seal: the room is named on the relay by a one-way hash of its code, and every message travels
// sealed with a key derived from the code, so that the code itself never travels and a message that was
// forged, altered, replayed or sent back to its sender is dropped, never acted on.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "online/protocol.h"
#include "online/transport.h"

namespace qx::online {

inline constexpr std::size_t sealKeyBytes = 32;
inline constexpr std::size_t sealNonceBytes = 24;
inline constexpr std::size_t sealTagBytes = 16;
using SealKey = std::array<std::uint8_t, sealKeyBytes>;
using SealNonce = std::array<std::uint8_t, sealNonceBytes>;
using Digest = std::array<std::uint8_t, 64>;
// A side's key pair for one session (X25519): the public half (PublicKey, online/protocol.h) travels in
// its hellos.
using SecretKey = std::array<std::uint8_t, 32>;

// The primitives of the seal, from a kept library that both kinds of host have: SHA-512 and NaCl's
// secretbox (XSalsa20 and Poly1305; the box is the tag, then the cipher text). libsodium gives them to the
// window and the runner, tweetnacl to the page, byte for byte the same.
class SealKit {
 public:
  virtual ~SealKit() = default;
  virtual Digest hash(std::span<const std::uint8_t> bytes) const = 0;
  // The box of a message into box, sealTagBytes longer than the message.
  virtual void box(std::span<const std::uint8_t> message, const SealNonce& nonce, const SealKey& key,
                   std::span<std::uint8_t> box) const = 0;
  // The message of a box into message, sealTagBytes shorter than the box; false when the box was not made
  // with this nonce and key.
  virtual bool open(std::span<const std::uint8_t> box, const SealNonce& nonce, const SealKey& key,
                    std::span<std::uint8_t> message) const = 0;
  // The public key of a secret one (X25519's base point times it).
  virtual PublicKey publicKey(const SecretKey& secret) const = 0;
  // The key that this secret and the other's public key share (NaCl's box "before": X25519, then HSalsa20),
  // into key; false for a public key that shares nothing (of a small order).
  virtual bool shared(const PublicKey& theirs, const SecretKey& mine, SealKey& key) const = 0;
};

// What the code of a room gives: its name on the relay, and the key each side seals its messages with.
struct RoomSecrets {
  std::string name;
  SealKey hostKey{};
  SealKey guestKey{};
};

// The name is the first 128 bits of SHA-512("quorvix room " + code) in base 32; the keys the two halves of
// SHA-512("quorvix seal " + code), the host's first.
RoomSecrets roomSecrets(const SealKit& kit, const std::string& code);

// A guest's name in a seal is at most this long (the relay's are 16 characters).
inline constexpr std::size_t longestSealedName = 32;
// The most a sealed message adds: the nonce, the tag, the sequence number and the guest's name.
inline constexpr std::size_t sealOverheadBytes = sealNonceBytes + sealTagBytes + 8 + 1 + longestSealedName;

// The keys of one session: each side makes a fresh key pair and says its public half in its hellos; the
// two halves of SHA-512("quorvix session " + the key they share + the host's public key + the guest's) are
// the keys the host and the guest seal with from then on. Nobody else can derive them, not even one who
// holds the room's code: whatever such a one sends in either side's name is dropped.
struct SessionSecrets {
  SealKey hostKey{};
  SealKey guestKey{};
};
SessionSecrets sessionSecrets(const SealKit& kit, const PublicKey& hostKey, const PublicKey& guestKey,
                              const SealKey& shared);

// A transport whose messages travel sealed. Each goes as a fresh random nonce and the box of: the
// sender's sequence number (8 bytes, from 1, one more each message), the guest's name (a byte of length,
// then the name: the sender's own for a guest, the one it goes to for the host) and the message. A side
// opens only with the other side's key, takes a guest's name only as the one its subject names (the host)
// or its own (a guest), and a sequence number only above the last it took from the other side (the host:
// from the guest it plays with; another guest's message is only ever answered "full"). A message that
// fails any of these arrives empty, as bytes that are no message: the session drops and counts it.
// Once the session has said the other side's public key (peerKey), the messages between the two are sealed
// with the session's keys instead (a hello with the room's until the first message sealed so has come
// from the other side, who may not have heard this side's key yet), and once one so sealed has come from
// the other side, nothing sealed with the room's key is taken from it.
class SealedTransport : public Transport {
 public:
  // guestName: a guest's own name; the host's is empty. The kit outlives the transport.
  SealedTransport(std::unique_ptr<Transport> inner, const SealKit& kit, const RoomSecrets& secrets, Role side,
                  std::string guestName);
  void send(std::span<const std::uint8_t> bytes) override;
  void sendTo(const std::string& peer, std::span<const std::uint8_t> bytes) override;
  void choose(const std::string& peer) override;
  std::optional<Received> receive() override;
  void stopReading() override { inner_->stopReading(); }
  Link link() const override { return inner_->link(); }
  std::int64_t reconnects() const override { return inner_->reconnects(); }
  PublicKey ownKey() const override { return ownPublic_; }
  void peerKey(const std::string& peer, const PublicKey& key) override;

 private:
  Bytes seal(const std::string& guest, std::span<const std::uint8_t> bytes, const SealKey& key);
  // The key a message to this peer goes sealed with.
  const SealKey& sendKeyFor(const std::string& peer, std::span<const std::uint8_t> bytes) const;
  bool unseal(Received& received);
  bool openWith(Received& received, const SealKey& key);

  std::unique_ptr<Transport> inner_;
  const SealKit& kit_;
  SealKey sendKey_{};
  SealKey readKey_{};
  Role side_;
  std::string guestName_;
  // The host's chosen guest, once it has one.
  std::string chosen_;
  std::uint64_t sent_ = 0;
  // The last sequence number taken from the other side; and the last message's that opened, with whom it
  // came from: the host's guest is chosen by its hello.
  std::uint64_t taken_ = 0;
  std::uint64_t openedNumber_ = 0;
  std::string openedFrom_;
  // This side's key pair for the session (all zero without a secure source: the room's keys then serve).
  SecretKey ownSecret_{};
  PublicKey ownPublic_{};
  // The other side, once the session said its key (hasPeer_): its name (empty: the host), the session's
  // keys, and whether a message sealed with them has come from it.
  bool hasPeer_ = false;
  std::string peer_;
  SealKey peerSendKey_{};
  SealKey peerReadKey_{};
  bool peerSealed_ = false;
};

}  // namespace qx::online
