// Reading a screen back in tests: the text in its grid cells, and sprites a test can tell apart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace qx::test {

// The characters shown in row, columns column to column + length - 1 (all
// from 1), read back through the adapter's font; '?' for a cell that shows no
// character.
std::string textAt(const Pixels& pixels, int row, int column, int length);
std::string textAt(const GraphicsScreen& screen, int row, int column, int length);

// A sprite one pixel wide and height pixels tall in colour, so that a test
// can tell which sprite was put where by the length of the column it leaves.
std::vector<std::uint16_t> columnSprite(int height, int colour);

// How many pixels of the screen are not colour 0.
int litPixels(const Pixels& pixels);

// How many pixels from (x, y) downwards are not colour 0, without a gap.
int columnLength(const Pixels& pixels, int x, int y);

}  // namespace qx::test
