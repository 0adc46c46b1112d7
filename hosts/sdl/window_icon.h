// The window's icon: the project's icon (tools/icon draws it from the game's sprites), built in.
#pragma once

#include <cstdint>
#include <vector>

namespace qx::sdl {

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // empty when the build has no icon
};

WindowIcon windowIcon();

}  // namespace qx::sdl
