// The file names of F12's pictures (written by platform/png).
#pragma once

#include <string>

namespace qx::sdl {

// "quorvix-N.png" in directory with the first N from 1 that names no file.
std::string freeScreenshotName(const std::string& directory = ".");

}  // namespace qx::sdl
