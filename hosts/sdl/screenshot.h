// F12's pictures: PNG files made only by exclusive creation, never over another file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/sdl/settings.h"
#include "platform/screen.h"

namespace qx::sdl {

// The display picture: each screen pixel 5 wide and 6 tall, the 4:3 shape the
// player sees, with no blended pixel.
inline constexpr int displayShotScaleX = 5;
inline constexpr int displayShotScaleY = 6;

// The PNG file's bytes of the screen's colour numbers in the palette's colours.
std::vector<std::uint8_t> screenshotPng(const Pixels& pixels, ScreenshotAspect aspect);

struct SavedPicture {
  bool saved = false;
  std::string path;   // the file written, or the one that failed
  std::string error;  // why it failed
};

// Writes "quorvix-N.png" into folder (made when missing) with the first N
// from 1 that it can create anew: an existing file, a symbolic link among
// them, is never opened. Every write and the close are checked; a failed
// file is removed.
SavedPicture saveScreenshot(const std::string& folder, const Pixels& pixels, ScreenshotAspect aspect);

}  // namespace qx::sdl
