// The mode's default palette, and the distinct one a player may choose: the only place colour numbers become colours.
#pragma once

#include <array>
#include <cstdint>

namespace qx {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// Colour 0 black, 1 cyan, 2 magenta, 3 white.
inline constexpr std::array<Rgb, 4> palette = {{
    {0x00, 0x00, 0x00},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0xFF},
}};

// What a host may show instead, for players who cannot tell cyan from white:
// black, a green for player 1, a purple for player 2, white. Simulated
// protanopia, deuteranopia, tritanopia and achromatopsia keep every two of
// them at least 33 apart in CIELAB (docs/FIDELITY.md). Only the picture
// shown changes; the screen, the runner's shots and recordings keep the
// colour numbers.
inline constexpr std::array<Rgb, 4> distinctPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0xBB, 0x55},
    {0x88, 0x22, 0x77},
    {0xFF, 0xFF, 0xFF},
}};

}  // namespace qx
