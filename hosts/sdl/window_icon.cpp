// The icon's PNG, built into the program, read with stb_image.
#include "hosts/sdl/window_icon.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace qx::sdl {

namespace {

// The bytes of the icon's PNG file (none when the build could not draw it), and a 0 after them.
constexpr unsigned char iconPng[] = {
#include "window_icon_png.inc"
    0};

}  // namespace

WindowIcon windowIcon() {
  WindowIcon icon;
  constexpr int size = static_cast<int>(sizeof iconPng) - 1;
  if (size <= 0) return icon;
  int channels = 0;
  unsigned char* pixels = stbi_load_from_memory(iconPng, size, &icon.width, &icon.height, &channels, 4);
  if (pixels == nullptr) return icon;
  icon.rgba.assign(pixels, pixels + static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4);
  stbi_image_free(pixels);
  return icon;
}

}  // namespace qx::sdl
