// PNG writing with stb_image_write (its one implementation in this folder).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "platform/sdl/screenshot.h"

#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include "platform/palette.h"

namespace qx::sdl {

// Picks an unused picture name and writes the screen's pixels out under a given path. The name is
// the first whose stat call fails; nothing is created until writeScreenshotPng runs, so two calls
// before that can return the same name.
std::string freeScreenshotName(const std::string& directory) {
  for (int n = 1;; ++n) {
    std::string name = "quorvix-" + std::to_string(n) + ".png";
    std::string path = directory == "." ? name : directory + "/" + name;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return path;
  }
}

bool writeScreenshotPng(const std::string& path, const Pixels& pixels) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(pixels.size() * 3);
  for (const std::uint8_t colour : pixels) {
    // The mask keeps the index within 0 to 3.
    const Rgb& c = palette[colour & 3];
    rgb.insert(rgb.end(), {c.red, c.green, c.blue});
  }
  return stbi_write_png(path.c_str(), screenWidth, screenHeight, 3, rgb.data(), screenWidth * 3) != 0;
}

}  // namespace qx::sdl
