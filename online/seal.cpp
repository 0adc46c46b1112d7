#include "online/seal.h"

#include <algorithm>

#include "online/room_code.h"

namespace qx::online {
namespace {

Digest hashOf(const SealKit& kit, std::string_view purpose, const std::string& code) {
  const std::string text = std::string(purpose) + code;
  return kit.hash({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The room's name keeps 128 bits of its hash.
constexpr std::size_t roomNameBytes = 16;
constexpr std::size_t longestGuestName = 32;

}  // namespace

RoomSecrets roomSecrets(const SealKit& kit, const std::string& code) {
  RoomSecrets secrets;
  const Digest name = hashOf(kit, "quorvix room ", code);
  secrets.name = base32(std::span(name).first(roomNameBytes));
  const Digest keys = hashOf(kit, "quorvix seal ", code);
  std::copy_n(keys.begin(), sealKeyBytes, secrets.hostKey.begin());
  std::copy_n(keys.begin() + sealKeyBytes, sealKeyBytes, secrets.guestKey.begin());
  return secrets;
}

SealedTransport::SealedTransport(std::unique_ptr<Transport> inner, const SealKit& kit, const RoomSecrets& secrets,
                                 Role side, std::string guestName)
    : inner_(std::move(inner)),
      kit_(kit),
      sendKey_(side == Role::host ? secrets.hostKey : secrets.guestKey),
      readKey_(side == Role::host ? secrets.guestKey : secrets.hostKey),
      side_(side),
      guestName_(std::move(guestName)) {}

Bytes SealedTransport::seal(const std::string& guest, std::span<const std::uint8_t> bytes) {
  SealNonce nonce{};
  // Without a secure source nothing goes out: a repeated nonce would give the key away.
  if (guest.size() > longestGuestName || !secureBytes(nonce)) return {};
  ++sent_;
  Bytes inside;
  inside.reserve(8 + 1 + guest.size() + bytes.size());
  for (int i = 0; i < 8; ++i) inside.push_back(static_cast<std::uint8_t>(sent_ >> (8 * i)));
  inside.push_back(static_cast<std::uint8_t>(guest.size()));
  inside.insert(inside.end(), guest.begin(), guest.end());
  inside.insert(inside.end(), bytes.begin(), bytes.end());
  Bytes sealed(nonce.begin(), nonce.end());
  const Bytes box = kit_.box(inside, nonce, sendKey_);
  sealed.insert(sealed.end(), box.begin(), box.end());
  return sealed;
}

void SealedTransport::send(std::span<const std::uint8_t> bytes) {
  const Bytes sealed = seal(side_ == Role::host ? chosen_ : guestName_, bytes);
  if (!sealed.empty()) inner_->send(sealed);
}

void SealedTransport::sendTo(const std::string& peer, std::span<const std::uint8_t> bytes) {
  const Bytes sealed = seal(side_ == Role::host ? peer : guestName_, bytes);
  if (!sealed.empty()) inner_->sendTo(peer, sealed);
}

void SealedTransport::choose(const std::string& peer) {
  chosen_ = peer;
  inner_->choose(peer);
}

std::optional<Bytes> SealedTransport::unseal(const Received& received) {
  if (received.bytes.size() < sealNonceBytes + sealTagBytes) return std::nullopt;
  SealNonce nonce{};
  std::copy_n(received.bytes.begin(), sealNonceBytes, nonce.begin());
  std::optional<Bytes> inside = kit_.open(std::span(received.bytes).subspan(sealNonceBytes), nonce, readKey_);
  if (!inside || inside->size() < 9) return std::nullopt;
  std::uint64_t number = 0;
  for (int i = 0; i < 8; ++i) number |= std::uint64_t{(*inside)[static_cast<std::size_t>(i)]} << (8 * i);
  const std::size_t nameSize = (*inside)[8];
  if (inside->size() < 9 + nameSize) return std::nullopt;
  const std::string name(inside->begin() + 9, inside->begin() + 9 + static_cast<std::ptrdiff_t>(nameSize));
  // A guest's message only on its own subject; the host's only to the guest it was meant for.
  if (name != (side_ == Role::host ? received.from : guestName_)) return std::nullopt;
  auto last = std::find_if(taken_.begin(), taken_.end(), [&](const auto& taken) { return taken.first == name; });
  if (last == taken_.end()) last = taken_.insert(taken_.end(), {name, 0});
  if (number <= last->second) return std::nullopt;
  last->second = number;
  inside->erase(inside->begin(), inside->begin() + 9 + static_cast<std::ptrdiff_t>(nameSize));
  return inside;
}

std::optional<Received> SealedTransport::receive() {
  std::optional<Received> received = inner_->receive();
  if (!received) return std::nullopt;
  std::optional<Bytes> opened = unseal(*received);
  received->bytes = opened ? std::move(*opened) : Bytes{};
  return received;
}

}  // namespace qx::online
