// What the window system itself says about the window, where SDL only knows what it asked for.
#pragma once

#include <SDL_video.h>

namespace qx::sdl {

// The window's size as the window system has it; false when that cannot be
// told (then SDL's own idea of it holds).
bool systemWindowSize(SDL_Window* window, int& width, int& height);

}  // namespace qx::sdl
