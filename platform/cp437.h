// The character codes 0-255 of the adapter's character set as Unicode characters.
#pragma once

#include <array>

namespace qx {

// Code page 437 with its graphic characters for codes 1-31 and 127; code 0 is a blank.
const std::array<char32_t, 256>& cp437ToUnicode();

}  // namespace qx
