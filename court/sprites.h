// The sixteen sprites: their data stream and the loader that fills the game's sprite set from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/sprite_set.h"

namespace qx {

struct Game;

inline constexpr std::size_t spriteDataWords = 599;

// The fixed stream: the sixteen arrays, header words included, sprite 0 to 15.
const std::array<std::uint16_t, spriteDataWords>& spriteData();

// Read sprites first to last from the stream and fill their half-size tables;
// a check point before each sprite.
void loadSpriteSet(Game& game, int first, int last);

}  // namespace qx
