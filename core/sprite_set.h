// The sixteen sprites as the game holds them once loaded, and the stream's read position between loads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sprite.h"

namespace qx {

inline constexpr int spriteCount = 16;

// The sprites as loaded, and the stream's read position between loads.
struct SpriteSet {
  std::array<std::vector<std::uint16_t>, spriteCount> arrays;
  std::size_t readPosition = 0;
  SpriteView operator[](int number) const { return arrays[static_cast<std::size_t>(number)]; }
};

}  // namespace qx
