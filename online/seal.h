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

// A transport whose messages travel sealed. Each goes as a fresh random nonce and the box of: the
// sender's sequence number (8 bytes, from 1, one more each message), the guest's name (a byte of length,
// then the name: the sender's own for a guest, the one it goes to for the host) and the message. A side
// opens only with the other side's key, takes a guest's name only as the one its subject names (the host)
// or its own (a guest), and a sequence number only above the last it took from the other side (the host:
// from the guest it plays with; another guest's message is only ever answered "full"). A message that
// fails any of these arrives empty, as bytes that are no message: the session drops and counts it.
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

 private:
  Bytes seal(const std::string& guest, std::span<const std::uint8_t> bytes);
  bool unseal(Received& received);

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
};

}  // namespace qx::online
