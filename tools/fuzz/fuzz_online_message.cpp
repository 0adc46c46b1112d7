// libFuzzer target: the online message decoder on arbitrary bytes, and the encoder on what it decoded.
//
// Beyond what the sanitizers catch, it stops on a message decoded from bytes
// that its encoding does not give back, or that is longer than a message may be.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "online/protocol.h"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "fuzz_online_message: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::optional<qx::online::Message> message = qx::online::decode(bytes);
  if (!message) return 0;
  if (size > qx::online::largestMessageBytes) fail("a message longer than the largest decoded");
  const std::vector<std::uint8_t> encoded = qx::online::encode(*message);
  // One message has one encoding: the bytes it was decoded from.
  if (!std::equal(encoded.begin(), encoded.end(), bytes.begin(), bytes.end())) {
    fail("a decoded message encodes as other bytes");
  }
  const std::optional<qx::online::Message> again = qx::online::decode(encoded);
  if (!again || qx::online::encode(*again) != encoded) fail("an encoded message does not decode as itself");
  return 0;
}
