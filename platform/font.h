// The adapter's 8 x 8 character set, rasterised at build time.
#pragma once

#include <array>
#include <cstdint>

namespace qx {

// One glyph: eight rows, the leftmost pixel in bit 7.
using Glyph = std::array<std::uint8_t, 8>;

// The glyphs of character codes 0 to 255.
const std::array<Glyph, 256>& fontGlyphs();

}  // namespace qx
