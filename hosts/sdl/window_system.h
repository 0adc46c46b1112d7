// What the window system itself says about the window, where SDL only knows what it asked for.
#pragma once

#include <SDL_video.h>

namespace qx::sdl {

// The window's size as the window system has it; false when that cannot be
// told (then SDL's own idea of it holds).
bool systemWindowSize(SDL_Window* window, int& width, int& height);

// A window destroyed by another program (its X window gone): from this call
// on, the errors the window system sends about it are noted rather than
// ending the program, so that the host can end as its close button does.
void watchForDestroyedWindow(SDL_Window* window);
// Whether the window was destroyed by another program; asks the window system
// when check is true (its answer comes at once).
bool windowDestroyed(SDL_Window* window, bool check);

// SDL_DestroyWindow, also for a window that another program destroyed.
void destroyWindow(SDL_Window* window);

}  // namespace qx::sdl
