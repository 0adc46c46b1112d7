// The sixteen sprites: their data stream, the set loaded from it, and the loader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sprite.h"

namespace qx {

struct Game;

inline constexpr int spriteCount = 16;
inline constexpr std::size_t spriteDataWords = 599;

// The fixed stream: the sixteen arrays, header words included, sprite 0 to 15.
const std::array<std::uint16_t, spriteDataWords>& spriteData();

// The sprites as loaded, and the stream's read position between loads.
struct SpriteSet {
  std::array<std::vector<std::uint16_t>, spriteCount> arrays;
  std::size_t readPosition = 0;
  SpriteView operator[](int number) const { return arrays[static_cast<std::size_t>(number)]; }
};

// Read sprites first to last from the stream and fill their half-size tables;
// a check point before each sprite.
void loadSpriteSet(Game& game, int first, int last);

}  // namespace qx
