// The window's real size: asked of the X server (through the Xlib that SDL has loaded already).
#include "hosts/sdl/window_system.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace qx::sdl {

bool systemWindowSize([[maybe_unused]] SDL_Window* window, [[maybe_unused]] int& width, [[maybe_unused]] int& height) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
  using GetAttributes = Status (*)(Display*, Window, XWindowAttributes*);
  static void* xlib = SDL_LoadObject("libX11.so.6");
  if (xlib == nullptr) return false;
  static auto getAttributes = reinterpret_cast<GetAttributes>(SDL_LoadFunction(xlib, "XGetWindowAttributes"));
  if (getAttributes == nullptr) return false;
  XWindowAttributes attributes{};
  if (getAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) return false;
  width = attributes.width;
  height = attributes.height;
  return true;
#else
  return false;
#endif
}

}  // namespace qx::sdl
