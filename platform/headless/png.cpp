// PNG pictures of the screen in the palette's colours.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <vector>

#include "platform/headless/headless_host.h"
#include "platform/palette.h"

namespace qx::headless {

bool writePng(const std::string& path, const Pixels& pixels) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(pixels.size() * 3);
  for (const std::uint8_t colour : pixels) {
    // The mask keeps the index within entries 0 to 3: a pixel value of 5 takes entry 1.
    const Rgb& c = palette[colour & 3];
    rgb.insert(rgb.end(), {c.red, c.green, c.blue});
  }
  // Rows are packed without padding, hence a stride of three bytes a pixel; pixels must hold
  // screenWidth times screenHeight values.
  return stbi_write_png(path.c_str(), screenWidth, screenHeight, 3, rgb.data(), screenWidth * 3) != 0;
}

}  // namespace qx::headless
