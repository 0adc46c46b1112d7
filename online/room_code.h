// A room's code: 80 bits from the system's secure random source, in a form a person can read out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qx::online {

inline constexpr std::size_t roomCodeBytes = 10;
using RoomBytes = std::array<std::uint8_t, roomCodeBytes>;

// Fills bytes from getrandom(2) (or /dev/urandom); false when neither gives them.
bool secureBytes(std::span<std::uint8_t> bytes);

// Fresh bytes from that source; nothing without it.
std::optional<RoomBytes> secureRoomBytes();

// Bytes in Crockford's base 32, upper case, without dashes (the last digit padded with zero bits).
std::string base32(std::span<const std::uint8_t> bytes);

// The bytes in Crockford's base 32, upper case, in four groups of four: "7K2Q-XM9D-4RTB-0WZH".
std::string roomCode(const RoomBytes& bytes);

// A code as a person types it (any case, with or without dashes and spaces;
// O read as 0, I and L as 1) back in its written form, or nothing when it is not one.
std::optional<std::string> normalRoomCode(std::string_view typed);

// Any code of digitCount digits of that alphabet, typed back so (in groups of four).
std::optional<std::string> normalCode(std::string_view typed, std::size_t digitCount);

// A guest's name on the relay: a code of fresh secure bytes without its dashes; nothing without a source.
std::optional<std::string> secureGuestName();

}  // namespace qx::online
