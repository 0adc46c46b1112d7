/*
 * Hands the seal's hashing, boxing and key agreement to libsodium through one stateless object,
 * reached only by sodiumKit() because the library must start first.
 */
#include "online/relay/sodium_kit.h"

#include <sodium.h>

namespace qx::online {
namespace {

// The calls below pass bare pointers, so an array of another size could be overrun; a mismatch
// stops the build.
static_assert(crypto_secretbox_KEYBYTES == sealKeyBytes && crypto_secretbox_NONCEBYTES == sealNonceBytes &&
              crypto_secretbox_MACBYTES == sealTagBytes && crypto_hash_sha512_BYTES == std::tuple_size_v<Digest>);
static_assert(crypto_box_PUBLICKEYBYTES == std::tuple_size_v<PublicKey> &&
              crypto_box_SECRETKEYBYTES == std::tuple_size_v<SecretKey> && crypto_box_BEFORENMBYTES == sealKeyBytes);

class SodiumKit : public SealKit {
 public:
  Digest hash(std::span<const std::uint8_t> bytes) const override {
    Digest digest{};
    crypto_hash_sha512(digest.data(), bytes.data(), bytes.size());
    return digest;
  }
  void box(std::span<const std::uint8_t> message, const SealNonce& nonce, const SealKey& key,
           std::span<std::uint8_t> box) const override {
    crypto_secretbox_easy(box.data(), message.data(), message.size(), nonce.data(), key.data());
  }
  bool open(std::span<const std::uint8_t> box, const SealNonce& nonce, const SealKey& key,
            std::span<std::uint8_t> message) const override {
    // The library writes box.size() less the tag into message, so the sizes must agree first; a
    // box shorter than its tag fails here too.
    return box.size() == message.size() + crypto_secretbox_MACBYTES &&
           crypto_secretbox_open_easy(message.data(), box.data(), box.size(), nonce.data(), key.data()) == 0;
  }
  PublicKey publicKey(const SecretKey& secret) const override {
    PublicKey key{};
    crypto_scalarmult_base(key.data(), secret.data());
    return key;
  }
  bool shared(const PublicKey& theirs, const SecretKey& mine, SealKey& key) const override {
    return crypto_box_beforenm(key.data(), theirs.data(), mine.data()) == 0;
  }
};

}  // namespace

const SealKit* sodiumKit() {
  // A repeated start returns 1, so only a negative result is a failure.
  if (sodium_init() < 0) return nullptr;
  static const SodiumKit kit;
  return &kit;
}

}  // namespace qx::online
