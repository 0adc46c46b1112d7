// The mode's default palette: the only place colour numbers become colours.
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

}  // namespace qx
