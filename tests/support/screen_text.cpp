// Reads text cells back through the font, and builds sprites of known shape.
#include "tests/support/screen_text.h"

#include <algorithm>
#include <optional>

#include "platform/font.h"

namespace qx::test {

namespace {

Glyph cellAt(const Pixels& pixels, int row, int column) {
  Glyph cell{};
  const int left = (column - 1) * cellSize;
  const int top = (row - 1) * cellSize;
  for (int y = 0; y < cellSize; ++y) {
    for (int x = 0; x < cellSize; ++x) {
      if (pixels[static_cast<std::size_t>((top + y) * screenWidth + left + x)] != 0) {
        cell[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80U >> x);
      }
    }
  }
  return cell;
}

std::optional<char> characterOf(const Glyph& cell) {
  const auto& glyphs = fontGlyphs();
  // Printable characters first: several codes share the blank glyph.
  for (int code = 32; code < 127; ++code) {
    if (glyphs[static_cast<std::size_t>(code)] == cell) return static_cast<char>(code);
  }
  for (int code = 0; code < 256; ++code) {
    if (glyphs[static_cast<std::size_t>(code)] == cell) return static_cast<char>(code);
  }
  return std::nullopt;
}

}  // namespace

std::string textAt(const Pixels& pixels, int row, int column, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += characterOf(cellAt(pixels, row, column + i)).value_or('?');
  return text;
}

std::string textAt(const GraphicsScreen& screen, int row, int column, int length) {
  return textAt(screen.pixels(), row, column, length);
}

std::vector<std::uint16_t> columnSprite(int height, int colour) {
  // Rows of one byte each, the pixel in the top two bits, two rows to a word.
  const auto rowByte = static_cast<std::uint16_t>((colour & 3) << 6);
  std::vector<std::uint16_t> sprite{2, static_cast<std::uint16_t>(height)};
  for (int row = 0; row < height; row += 2) {
    const bool second = row + 1 < height;
    sprite.push_back(static_cast<std::uint16_t>(rowByte | (second ? rowByte << 8 : 0)));
  }
  return sprite;
}

int litPixels(const Pixels& pixels) {
  return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](std::uint8_t p) { return p != 0; }));
}

int columnLength(const Pixels& pixels, int x, int y) {
  int length = 0;
  while (y + length < screenHeight && pixels[static_cast<std::size_t>((y + length) * screenWidth + x)] != 0) {
    ++length;
  }
  return length;
}

}  // namespace qx::test
