// The packed bitmap layout that putSprite draws: word 0 width in bits, word 1 height, then rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qx {

// A read-only view of a sprite's words. Rows are ceil(width / 8) bytes each,
// four pixels to a byte with the leftmost in bits 7-6, the bytes packed two to
// a word with the first byte in the low half.
using SpriteView = std::span<const std::uint16_t>;

// The byte at position index of the rows, counting from word 2.
inline std::uint8_t spriteRowByte(SpriteView sprite, std::size_t index) {
  const std::uint16_t word = sprite[2 + index / 2];
  return static_cast<std::uint8_t>(index % 2 == 0 ? word & 0xFF : word >> 8);
}

}  // namespace qx
