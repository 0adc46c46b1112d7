// F12's pictures: the 320 x 200 screen in the palette's colours as a PNG file.
#pragma once

#include <string>

#include "platform/screen.h"

namespace qx::sdl {

// "quorvix-N.png" in directory with the first N from 1 that names no file.
std::string freeScreenshotName(const std::string& directory = ".");

bool writeScreenshotPng(const std::string& path, const Pixels& pixels);

}  // namespace qx::sdl
