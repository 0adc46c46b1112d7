// Pictures of the screen as PNG files, written with stb_image_write (its one implementation).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "platform/png/screen_png.h"

#include <cstdint>
#include <vector>

#include "platform/palette.h"

namespace qx {

namespace {

std::vector<std::uint8_t> rgbOf(const Pixels& pixels) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(pixels.size() * 3);
  for (const std::uint8_t colour : pixels) {
    // The mask keeps the index inside the four-entry palette whatever the byte holds: 5 is drawn
    // as colour 1.
    const Rgb& c = palette[colour & 3];
    rgb.insert(rgb.end(), {c.red, c.green, c.blue});
  }
  return rgb;
}

}  // namespace

bool writeScreenPng(const std::string& path, const Pixels& pixels) {
  const std::vector<std::uint8_t> rgb = rgbOf(pixels);
  // The last argument is the distance in bytes from one row to the next. rgbOf packs the rows
  // without padding, so it is three bytes for each pixel of the width.
  return stbi_write_png(path.c_str(), screenWidth, screenHeight, 3, rgb.data(), screenWidth * 3) != 0;
}

std::string screenPngBytes(const Pixels& pixels) {
  const std::vector<std::uint8_t> rgb = rgbOf(pixels);
  std::string bytes;
  // A lambda without captures converts to the plain function pointer the library takes, so the
  // string travels through context.
  const auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
  };
  stbi_write_png_to_func(append, &bytes, screenWidth, screenHeight, 3, rgb.data(), screenWidth * 3);
  return bytes;
}

}  // namespace qx
