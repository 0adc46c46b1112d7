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

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
// The X window watched, and whether the X server said it is gone.
Display* watchedDisplay = nullptr;
Window watchedWindow = 0;
bool watchedWindowGone = false;
ErrorHandler previousHandler = nullptr;

// Xlib's own handler ends the program on any error; one about the watched
// window, which only another program can have destroyed, is noted instead.
int noteWindowGone(Display* display, XErrorEvent* error) {
  constexpr unsigned char badWindow = 3;
  constexpr unsigned char badDrawable = 9;
  if (watchedWindow != 0 && error->resourceid == watchedWindow &&
      (error->error_code == badWindow || error->error_code == badDrawable)) {
    watchedWindowGone = true;
    return 0;
  }
  return previousHandler != nullptr ? previousHandler(display, error) : 0;
}

void* xlibLoaded() {
  static void* xlib = SDL_LoadObject("libX11.so.6");
  return xlib;
}

}  // namespace
#endif

void watchForDestroyedWindow([[maybe_unused]] SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  if (xlibLoaded() == nullptr) return;
  using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
  auto setErrorHandler = reinterpret_cast<SetErrorHandler>(SDL_LoadFunction(xlibLoaded(), "XSetErrorHandler"));
  if (setErrorHandler == nullptr) return;
  watchedDisplay = info.info.x11.display;
  watchedWindow = info.info.x11.window;
  watchedWindowGone = false;
  const ErrorHandler previous = setErrorHandler(&noteWindowGone);
  if (previous != &noteWindowGone) previousHandler = previous;
#endif
}

bool windowDestroyed([[maybe_unused]] SDL_Window* window, [[maybe_unused]] bool check) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (watchedWindow == 0) return false;
  if (check && !watchedWindowGone) {
    // A question about the window that the X server answers at once: an error when it is gone.
    int width = 0;
    int height = 0;
    systemWindowSize(window, width, height);
  }
  return watchedWindowGone;
#else
  return false;
#endif
}

void destroyWindow(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  const bool gone = watchedWindow != 0 && watchedWindowGone && xlibLoaded() != nullptr;
  if (gone) {
    // SDL waits to see a shown window unmapped before it destroys it; this
    // one never will be: it is told that it was.
    using PutBackEvent = int (*)(Display*, XEvent*);
    auto putBack = reinterpret_cast<PutBackEvent>(SDL_LoadFunction(xlibLoaded(), "XPutBackEvent"));
    if (putBack != nullptr) {
      XEvent unmapped{};
      unmapped.xunmap.type = UnmapNotify;
      unmapped.xunmap.display = watchedDisplay;
      unmapped.xunmap.event = watchedWindow;
      unmapped.xunmap.window = watchedWindow;
      putBack(watchedDisplay, &unmapped);
    }
  }
  SDL_DestroyWindow(window);
  if (gone) {
    // The errors for what SDL did to the window that was gone come while this
    // handler still takes them, not after SDL puts back Xlib's own.
    using Sync = int (*)(Display*, int);
    auto sync = reinterpret_cast<Sync>(SDL_LoadFunction(xlibLoaded(), "XSync"));
    if (sync != nullptr) sync(watchedDisplay, 0);
  }
  watchedWindow = 0;
  watchedDisplay = nullptr;
#else
  SDL_DestroyWindow(window);
#endif
}

}  // namespace qx::sdl
