#include "online/seal.h"

#include <algorithm>
#include <string_view>

#include "online/room_code.h"

namespace qx::online {
namespace {

Digest hashOf(const SealKit& kit, std::string_view purpose, const std::string& code) {
  const std::string text = std::string(purpose) + code;
  return kit.hash({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The room's name keeps 128 bits of its hash.
constexpr std::size_t roomNameBytes = 16;
// Inside a box: the sequence number and the length of the guest's name, then the name and the message.
constexpr std::size_t insideHeadBytes = 9;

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

SessionSecrets sessionSecrets(const SealKit& kit, const PublicKey& hostKey, const PublicKey& guestKey,
                              const SealKey& shared) {
  constexpr std::string_view purpose = "quorvix session ";
  std::array<std::uint8_t, purpose.size() + sealKeyBytes + 2 * std::tuple_size_v<PublicKey>> text{};
  auto at = std::copy(purpose.begin(), purpose.end(), text.begin());
  at = std::copy(shared.begin(), shared.end(), at);
  at = std::copy(hostKey.begin(), hostKey.end(), at);
  std::copy(guestKey.begin(), guestKey.end(), at);
  const Digest keys = kit.hash(text);
  SessionSecrets secrets;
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
      guestName_(std::move(guestName)) {
  if (secureBytes(ownSecret_)) ownPublic_ = kit_.publicKey(ownSecret_);
}

void SealedTransport::peerKey(const std::string& peer, const PublicKey& key) {
  // The session's keys are set once: a later hello cannot change whom this side speaks with. This side's own
  // key said back is one side speaking to itself, or a message sent back; no key (all zero, a hello of an
  // earlier build) shares nothing.
  SealKey shared{};
  if (hasPeer_ || ownPublic_ == PublicKey{} || key == ownPublic_ || !kit_.shared(key, ownSecret_, shared)) return;
  const bool host = side_ == Role::host;
  const SessionSecrets secrets = sessionSecrets(kit_, host ? ownPublic_ : key, host ? key : ownPublic_, shared);
  hasPeer_ = true;
  peer_ = host ? peer : std::string();
  peerSendKey_ = host ? secrets.hostKey : secrets.guestKey;
  peerReadKey_ = host ? secrets.guestKey : secrets.hostKey;
}

const SealKey& SealedTransport::sendKeyFor(const std::string& peer, std::span<const std::uint8_t> bytes) const {
  if (!hasPeer_ || peer_ != peer) return sendKey_;
  // The other side may not have heard this side's key before a message sealed with the session's came from it.
  // (A message is its version and kind at least.)
  return !peerSealed_ && bytes[1] == static_cast<std::uint8_t>(Kind::hello) ? sendKey_ : peerSendKey_;
}

Bytes SealedTransport::seal(const std::string& guest, std::span<const std::uint8_t> bytes, const SealKey& key) {
  SealNonce nonce{};
  // Without a secure source nothing goes out: a repeated nonce would give the key away.
  if (guest.size() > longestSealedName || !secureBytes(nonce)) return {};
  ++sent_;
  Bytes inside(insideHeadBytes + guest.size() + bytes.size());
  for (std::size_t i = 0; i < 8; ++i) inside[i] = static_cast<std::uint8_t>(sent_ >> (8 * i));
  inside[8] = static_cast<std::uint8_t>(guest.size());
  std::copy(guest.begin(), guest.end(), inside.begin() + insideHeadBytes);
  std::copy(bytes.begin(), bytes.end(), inside.begin() + insideHeadBytes + static_cast<std::ptrdiff_t>(guest.size()));
  Bytes sealed(sealNonceBytes + sealTagBytes + inside.size());
  std::copy(nonce.begin(), nonce.end(), sealed.begin());
  kit_.box(inside, nonce, key, std::span(sealed).subspan(sealNonceBytes));
  return sealed;
}

void SealedTransport::send(std::span<const std::uint8_t> bytes) {
  const std::string peer = side_ == Role::host ? chosen_ : std::string();
  const Bytes sealed = seal(side_ == Role::host ? chosen_ : guestName_, bytes, sendKeyFor(peer, bytes));
  if (!sealed.empty()) inner_->send(sealed);
}

void SealedTransport::sendTo(const std::string& peer, std::span<const std::uint8_t> bytes) {
  const std::string to = side_ == Role::host ? peer : std::string();
  const Bytes sealed = seal(side_ == Role::host ? peer : guestName_, bytes, sendKeyFor(to, bytes));
  if (!sealed.empty()) inner_->sendTo(peer, sealed);
}

void SealedTransport::choose(const std::string& peer) {
  chosen_ = peer;
  // The hello that chose it is taken.
  taken_ = peer == openedFrom_ ? openedNumber_ : 0;
  inner_->choose(peer);
}

bool SealedTransport::unseal(Received& received) {
  const bool fromPeer = hasPeer_ && received.from == peer_;
  if (fromPeer && openWith(received, peerReadKey_)) return peerSealed_ = true;
  // Once the other side seals with the session's keys, the room's speak for nobody: anyone with the code
  // has them.
  return !(fromPeer && peerSealed_) && openWith(received, readKey_);
}

bool SealedTransport::openWith(Received& received, const SealKey& key) {
  const Bytes& sealed = received.bytes;
  if (sealed.size() < sealNonceBytes + sealTagBytes + insideHeadBytes) return false;
  SealNonce nonce{};
  std::copy_n(sealed.begin(), sealNonceBytes, nonce.begin());
  Bytes inside(sealed.size() - sealNonceBytes - sealTagBytes);
  if (!kit_.open(std::span(sealed).subspan(sealNonceBytes), nonce, key, inside)) return false;
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < 8; ++i) number |= std::uint64_t{inside[i]} << (8 * i);
  const std::size_t nameSize = inside[8];
  if (inside.size() < insideHeadBytes + nameSize) return false;
  const std::string_view name(reinterpret_cast<const char*>(inside.data()) + insideHeadBytes, nameSize);
  // A guest's message only on its own subject; the host's only to the guest it was meant for.
  if (name != (side_ == Role::host ? received.from : guestName_)) return false;
  // From the other side, each once and in order (a guest's other side is the host, its name empty).
  if (received.from == chosen_) {
    if (number <= taken_) return false;
    taken_ = number;
  }
  openedNumber_ = number;
  openedFrom_ = received.from;
  inside.erase(inside.begin(), inside.begin() + static_cast<std::ptrdiff_t>(insideHeadBytes + nameSize));
  received.bytes = std::move(inside);
  return true;
}

std::optional<Received> SealedTransport::receive() {
  std::optional<Received> received = inner_->receive();
  if (received && !unseal(*received)) received->bytes.clear();
  return received;
}

}  // namespace qx::online
