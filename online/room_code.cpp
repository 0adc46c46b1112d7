/*
 * Makes room codes and guest names from secure random bytes, and brings typed codes into the same
 * written form. base32 makes the digits and roomCode groups them; normalCode groups the same way,
 * so a typed code matches a made one character for character. That matters because a room's name
 * and keys are hashes of the code's text.
 */
#include "online/room_code.h"

#include <cctype>
#include <cstdio>
#include <string>

#if defined(__linux__)
#include <sys/random.h>
#endif

namespace qx::online {
namespace {

constexpr std::string_view crockford = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
// 80 bits at 5 a digit make exactly 16 digits, so a room code needs no padding.
constexpr std::size_t codeDigits = roomCodeBytes * 8 / 5;
constexpr std::size_t groupDigits = 4;

}  // namespace

bool secureBytes(std::span<std::uint8_t> bytes) {
#if defined(__linux__)
  // A short count or an error falls through to the device file, which fills the whole span afresh.
  if (getrandom(bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size())) return true;
#endif
  std::FILE* source = std::fopen("/dev/urandom", "rb");
  if (source == nullptr) return false;
  const bool read = std::fread(bytes.data(), 1, bytes.size(), source) == bytes.size();
  std::fclose(source);
  return read;
}

std::optional<RoomBytes> secureRoomBytes() {
  RoomBytes bytes{};
  if (!secureBytes(bytes)) return std::nullopt;
  return bytes;
}

std::string base32(std::span<const std::uint8_t> bytes) {
  std::string digits;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::uint8_t byte : bytes) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    // At most 4 bits wait between bytes; the mask drops those already written. The byte 0xFF gives
    // 31 (Z) and leaves 3 bits, which the padding below turns into 28 (W).
    while (bits >= 5) {
      bits -= 5;
      digits += crockford[(buffer >> bits) & 31];
    }
  }
  if (bits > 0) digits += crockford[(buffer << (5 - bits)) & 31];
  return digits;
}

std::string roomCode(const RoomBytes& bytes) {
  const std::string digits = base32(bytes);
  std::string code;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && i % groupDigits == 0) code += '-';
    code += digits[i];
  }
  return code;
}

std::optional<std::string> normalRoomCode(std::string_view typed) { return normalCode(typed, codeDigits); }

std::optional<std::string> normalCode(std::string_view typed, std::size_t digitCount) {
  std::string digits;
  for (char c : typed) {
    if (c == '-' || c == ' ') continue;
    char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == 'O') upper = '0';
    if (upper == 'I' || upper == 'L') upper = '1';
    if (crockford.find(upper) == std::string_view::npos) return std::nullopt;
    digits += upper;
  }
  // Counted after separators are skipped, so dashes may stand anywhere.
  if (digits.size() != digitCount) return std::nullopt;
  std::string code;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && i % groupDigits == 0) code += '-';
    code += digits[i];
  }
  return code;
}

std::optional<std::string> secureGuestName() {
  const std::optional<RoomBytes> bytes = secureRoomBytes();
  if (!bytes) return std::nullopt;
  std::string name = roomCode(*bytes);
  std::erase(name, '-');
  return name;
}

}  // namespace qx::online
