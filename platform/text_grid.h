// Reading the text grid back from the screen: which character each cell shows.
#pragma once

#include <string>

#include "platform/screen.h"

namespace qx {

// The character code whose glyph the cell (row, column from 1) shows exactly,
// colour 3 on 0; a blank cell gives 32; -1 when it matches no glyph.
int cellCode(const Pixels& pixels, int row, int column);

// The characters of row (from 1), columns first to first + count - 1, as
// codes 0-255 in a byte string ('?' for a cell that matches no glyph).
std::string readText(const Pixels& pixels, int row, int column, int count);

// The whole grid, 25 lines of 40 characters, in UTF-8 through code page 437.
std::string textGridUtf8(const Pixels& pixels);

// The words row (from 1) shows, as a screen reader says them: in UTF-8, a
// cell that matches no glyph or a box-drawing one (a line of the court) as a blank, blanks
// between words as one and a gap of three or more as ", ", none at the ends.
std::string textRowWords(const Pixels& pixels, int row);

}  // namespace qx
