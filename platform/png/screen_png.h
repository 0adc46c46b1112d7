// Pictures of the screen as PNG files, in the palette's colours.
#pragma once

#include <string>

#include "platform/screen.h"

namespace qx {

// Write the colour numbers as a 320 x 200 PNG; false when the file cannot be written.
bool writeScreenPng(const std::string& path, const Pixels& pixels);

// The bytes of that PNG, for a caller that writes the file itself.
std::string screenPngBytes(const Pixels& pixels);

}  // namespace qx
