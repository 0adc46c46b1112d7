// Pictures of the screen as PNG files, written with stb_image_write (its one implementation).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "platform/png/screen_png.h"

#include <cstdint>
#include <vector>

#include "platform/palette.h"

namespace qx {

bool writeScreenPng(const std::string& path, const Pixels& pixels) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(pixels.size() * 3);
  for (const std::uint8_t colour : pixels) {
    const Rgb& c = palette[colour & 3];
    rgb.insert(rgb.end(), {c.red, c.green, c.blue});
  }
  return stbi_write_png(path.c_str(), screenWidth, screenHeight, 3, rgb.data(), screenWidth * 3) != 0;
}

}  // namespace qx
