// The window of the window host: its events, its size as the player leaves it, the pointer, full screen and the icon.
#include <SDL.h>

#include <algorithm>

#include "hosts/sdl/layout.h"
#include "hosts/sdl/sdl_window.h"
#include "hosts/sdl/settings_paths.h"
#include "hosts/sdl/window_icon.h"
#include "hosts/sdl/window_system.h"

namespace qx::sdl {

namespace {

// A new window size is kept once it has held this long (not at each step of a drag).
constexpr std::int64_t windowSizeSettlesUs = 1'000'000;
// A window manager has made the window full screen by this time, or there is none.
constexpr std::int64_t fullScreenSettlesUs = 300'000;

}  // namespace

void SdlWindow::windowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
    case SDL_WINDOWEVENT_MOVED:
      updateRefreshPeriod();
      needsRedraw_ = true;
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      noteWindowSize();
      needsRedraw_ = true;
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      noteWindowSize();
      needsRedraw_ = true;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN: needsRedraw_ = true; break;
    default: break;
  }
}

void SdlWindow::renderReset() {
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  scaled_ = nullptr;
  if (boxed_ != nullptr) SDL_DestroyTexture(boxed_);
  boxed_ = nullptr;
  scaler_.forget();
  scaledWidth_ = scaledHeight_ = 0;
  uploaded_ = false;
  needsRedraw_ = true;
}

void SdlWindow::noteWindowSize() {
  if (window_ == nullptr || settings_.fullscreen || fakeFullScreen_ || sizesSettleRealUs_ >= 0) return;
  const Uint32 flags = SDL_GetWindowFlags(window_);
  if ((flags & SDL_WINDOW_MINIMIZED) != 0) return;
  // Maximised is kept as such; the size kept is the window's normal one, inside the screen.
  const bool maximised = (flags & SDL_WINDOW_MAXIMIZED) != 0;
  int width = settings_.windowWidth;
  int height = settings_.windowHeight;
  if (!maximised) {
    SDL_GetWindowSize(window_, &width, &height);
    if (width < smallestWindowWidth || height < smallestWindowHeight) return;
    fitUsableArea(width, height);
  }
  if (width == settings_.windowWidth && height == settings_.windowHeight && maximised == settings_.maximised) return;
  settings_.windowWidth = width;
  settings_.windowHeight = height;
  settings_.maximised = maximised;
  windowSizeNoted_ = true;
  windowSizeNotedRealUs_ = clock_.realUs();
}

bool SdlWindow::sizeSettled(std::int64_t realNowUs) {
  if (!windowSizeNoted_ || realNowUs - windowSizeNotedRealUs_ < windowSizeSettlesUs) return false;
  windowSizeNoted_ = false;
  return true;
}

bool SdlWindow::sizeSettledAtEnd() {
  if (window_ == nullptr || !windowSizeNoted_) return false;
  windowSizeNoted_ = false;
  return true;
}

std::int64_t SdlWindow::nextRealDueUs() const {
  std::int64_t due = -1;
  auto at = [&due](bool waiting, std::int64_t atUs) {
    if (waiting && (due < 0 || atUs < due)) due = atUs;
  };
  at(windowSizeNoted_, windowSizeNotedRealUs_ + windowSizeSettlesUs);
  at(fullScreenCheckRealUs_ >= 0, fullScreenCheckRealUs_);
  at(notices_.untilRealUs() >= 0, notices_.untilRealUs());
  at(sizesSettleRealUs_ >= 0, sizesSettleRealUs_);
  const std::int64_t pointerChangeUs = pointer_.nextChangeUs(clock_.realUs());
  at(pointerChangeUs >= 0, pointerChangeUs);
  return due;
}

void SdlWindow::pointerMoved() {
  pointer_.moved(clock_.realUs());
  showPointer();
}

void SdlWindow::showPointer() {
  const bool shown = pointer_.shown(clock_.realUs());
  if (shown == pointerShown_) return;
  pointerShown_ = shown;
  SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void SdlWindow::housekeeping(std::int64_t realNowUs) {
  if (notices_.untilRealUs() >= 0 && realNowUs >= notices_.untilRealUs()) clearNotice();
  showPointer();
  if (sizesSettleRealUs_ >= 0 && realNowUs >= sizesSettleRealUs_) {
    sizesSettleRealUs_ = -1;
    noteWindowSize();
  }
  if (fullScreenCheckRealUs_ >= 0 && realNowUs >= fullScreenCheckRealUs_) {
    fullScreenCheckRealUs_ = -1;
    checkFullScreen();
  }
}

bool SdlWindow::destroyed(bool check) const { return window_ != nullptr && windowDestroyed(window_, check); }

bool SdlWindow::minimised() const {
  return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
}

void SdlWindow::setFullScreen(bool full) {
  if (window_ == nullptr || full == settings_.fullscreen) return;
  if (full) {
    // A maximised window comes back maximised; its normal size is the one kept.
    if (settings_.maximised) {
      windowedWidth_ = settings_.windowWidth;
      windowedHeight_ = settings_.windowHeight;
    } else {
      SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
    }
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    fullScreenCheckRealUs_ = clock_.realUs() + fullScreenSettlesUs;
  } else {
    fullScreenCheckRealUs_ = -1;
    if (fakeFullScreen_) {
      SDL_SetWindowBordered(window_, SDL_TRUE);
      fakeFullScreen_ = false;
    } else {
      SDL_SetWindowFullscreen(window_, 0);
    }
    if (settings_.maximised) {
      SDL_MaximizeWindow(window_);
    } else if (windowedWidth_ > 0 && windowedHeight_ > 0) {
      // Back to the size it had (without a window manager SDL would keep
      // believing in the full screen's size), inside the screen.
      fitUsableArea(windowedWidth_, windowedHeight_);
      SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
      SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
  }
  settings_.fullscreen = full;
  pointer_.setFullScreen(full);
  showPointer();
  // The sizes the window passes through on its way back are not its own.
  sizesSettleRealUs_ = full ? -1 : clock_.realUs() + fullScreenSettlesUs;
  setMinimumSize();
  needsRedraw_ = true;
}

void SdlWindow::fitUsableArea(int& width, int& height) const {
  SDL_Rect usable{};
  const int display = window_ != nullptr ? std::max(0, SDL_GetWindowDisplayIndex(window_)) : 0;
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
  // The window manager's frame around the window, where it says.
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  if (window_ == nullptr || SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) {
    top = left = bottom = right = 0;
  }
  width = std::max(smallestWindowWidth, std::min(width, usable.w - left - right));
  height = std::max(smallestWindowHeight, std::min(height, usable.h - top - bottom));
}

void SdlWindow::checkFullScreen() {
  if (!settings_.fullscreen || fakeFullScreen_) return;
  // Without a window manager nobody makes the window as large as the screen
  // (SDL believes it is): then full screen is a window without a border that
  // covers the screen.
  int width = 0;
  int height = 0;
  SDL_Rect bounds{};
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
  if (!systemWindowSize(window_, width, height) || SDL_GetDisplayBounds(display, &bounds) != 0) return;
  if (width >= bounds.w && height >= bounds.h) return;
  SDL_SetWindowFullscreen(window_, 0);
  SDL_SetWindowBordered(window_, SDL_FALSE);
  SDL_SetWindowPosition(window_, bounds.x, bounds.y);
  SDL_SetWindowSize(window_, bounds.w, bounds.h);
  fakeFullScreen_ = true;
  needsRedraw_ = true;
}

void SdlWindow::setMinimumSize() {
  if (window_ != nullptr) SDL_SetWindowMinimumSize(window_, smallestWindowWidth, smallestWindowHeight);
}

void SdlWindow::setIcon() {
  WindowIcon icon = windowIcon();
  if (icon.rgba.empty()) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.rgba.data(), icon.width, icon.height, 32,
                                                            icon.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window_, surface);
  SDL_FreeSurface(surface);
}

}  // namespace qx::sdl
