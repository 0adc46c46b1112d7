// Pixels, lines, sprites and the text grid with its cursor block.
#include "platform/screen.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "platform/font.h"

namespace qx {

namespace {

// Draws text, lines and sprites into one array of colour numbers, with the text cursor kept as an
// inverted cell inside those same pixels. Since the block is part of the picture, text and cursor
// methods take it out with hideBlock before they draw or move and put it back with showBlock;
// blockDrawn_ records which state the pixels are in. Drawing methods call rowsChanging before the
// first pixel changes, so that a watcher can still read the old rows.
constexpr char bell = 7;
constexpr char lineFeed = 10;
constexpr char carriageReturn = 13;
constexpr char formFeed = 12;
constexpr char cursorRightCode = 28;
constexpr char cursorLeftCode = 29;

}  // namespace

// blockDrawn_ goes with the pixels, which may hold the inverted cell; without it the copy's next
// showBlock would invert that cell back.
GraphicsScreen::GraphicsScreen(const GraphicsScreen& other)
    : pixels_(other.pixels_),
      row_(other.row_),
      column_(other.column_),
      cursorVisible_(other.cursorVisible_),
      blockDrawn_(other.blockDrawn_) {}

GraphicsScreen& GraphicsScreen::operator=(const GraphicsScreen& other) {
  if (this == &other) return *this;
  // This screen's own watcher is told while the old pixels are still in place; watcher_ itself is
  // not assigned.
  rowsChanging(0, screenHeight - 1);
  pixels_ = other.pixels_;
  row_ = other.row_;
  column_ = other.column_;
  cursorVisible_ = other.cursorVisible_;
  blockDrawn_ = other.blockDrawn_;
  return *this;
}

void GraphicsScreen::copyRows(const GraphicsScreen& other, int top, int bottom) {
  rowsChanging(top, bottom);
  const auto begin = static_cast<std::ptrdiff_t>(top) * screenWidth;
  const auto end = static_cast<std::ptrdiff_t>(bottom + 1) * screenWidth;
  std::copy(other.pixels_.begin() + begin, other.pixels_.begin() + end, pixels_.begin() + begin);
}

void GraphicsScreen::clear() {
  rowsChanging(0, screenHeight - 1);
  pixels_.fill(0);
  // The fill has wiped the block, so the flag is reset by hand; left true, showBlock would return
  // without drawing.
  blockDrawn_ = false;
  row_ = 1;
  column_ = 1;
  showBlock();
}

void GraphicsScreen::putSprite(int x, int y, SpriteView sprite) {
  // The first two elements are the width in bits, two to a pixel, and the height in rows.
  if (sprite.size() < 2) throw SpriteOffScreen{};
  const int widthBits = sprite[0];
  const int height = sprite[1];
  const int widthPixels = widthBits / 2;
  const std::size_t rowBytes = (static_cast<std::size_t>(widthBits) + 7) / 8;
  const std::size_t rowsBytes = rowBytes * static_cast<std::size_t>(height);
  // Everything is checked before the first pixel changes, so a throw leaves the screen as it was.
  // The data is counted as two bytes an element, four of them for the size: 32 bits by 10 rows
  // needs 4 + 40 bytes, so 22 elements.
  if (x < 0 || y < 0 || x + widthPixels > screenWidth || y + height > screenHeight ||
      4 + rowsBytes > sprite.size() * 2) {
    throw SpriteOffScreen{};
  }
  // With no rows the range would end above its start, so the watcher is not told.
  if (height > 0) rowsChanging(y, y + height - 1);
  for (int row = 0; row < height; ++row) {
    const std::size_t rowStart = static_cast<std::size_t>(row) * rowBytes;
    for (int column = 0; column < widthPixels; ++column) {
      const std::uint8_t byte = spriteRowByte(sprite, rowStart + static_cast<std::size_t>(column) / 4);
      // The leftmost pixel is in the top two bits: 0x1B gives 0, 1, 2, 3.
      const int colour = (byte >> (6 - 2 * (column % 4))) & 3;
      pixels_[(y + row) * screenWidth + x + column] ^= static_cast<std::uint8_t>(colour);
    }
  }
}

void GraphicsScreen::drawLine(int x1, int y1, int x2, int y2, int colour) {
  x1 = std::clamp(x1, 0, screenWidth - 1);
  x2 = std::clamp(x2, 0, screenWidth - 1);
  y1 = std::clamp(y1, 0, screenHeight - 1);
  y2 = std::clamp(y2, 0, screenHeight - 1);
  const int dx = std::abs(x2 - x1);
  const int dy = std::abs(y2 - y1);
  const int stepX = x2 >= x1 ? 1 : -1;
  const int stepY = y2 >= y1 ? 1 : -1;
  // A 45-degree line is stepped along y.
  const bool alongX = dy < dx;
  const int major = alongX ? dx : dy;
  const int minor = alongX ? dy : dx;
  // Starting at half of major centres the minor steps: (0,0) to (4,2) plots (0,0), (1,1), (2,1),
  // (3,2), (4,2).
  int error = major / 2;
  int x = x1;
  int y = y1;
  rowsChanging(std::min(y1, y2), std::max(y1, y2));
  for (int i = 0; i <= major; ++i) {
    plot(x, y, colour);
    error += minor;
    if (error >= major && major > 0) {
      error -= major;
      if (alongX) {
        y += stepY;
      } else {
        x += stepX;
      }
    }
    if (alongX) {
      x += stepX;
    } else {
      y += stepY;
    }
  }
}

void GraphicsScreen::locate(int row, int column) {
  // The block is found from row_ and column_, so it must go before they change.
  hideBlock();
  row_ = row;
  column_ = column;
  showBlock();
}

int GraphicsScreen::print(std::string_view text, bool newline) {
  hideBlock();
  int bells = 0;
  for (const char c : text) {
    switch (c) {
      case bell: ++bells; break;
      case lineFeed:
      case carriageReturn: newLine(); break;
      case formFeed:
        rowsChanging(0, screenHeight - 1);
        pixels_.fill(0);
        row_ = 1;
        column_ = 1;
        break;
      case cursorRightCode: cursorRight(); break;
      case cursorLeftCode:
        moveCursorLeft();
        // moveCursorLeft ends by showing the block, which must be gone again before the next
        // character is drawn.
        hideBlock();
        break;
      default:
        drawGlyph(static_cast<unsigned char>(c));
        // After column 40 this wraps at once, so a character in the last cell of row 25 scrolls
        // the grid without waiting for another.
        cursorRight();
        break;
    }
  }
  if (newline) newLine();
  showBlock();
  return bells;
}

void GraphicsScreen::setCursorVisible(bool on) {
  hideBlock();
  cursorVisible_ = on;
  showBlock();
}

void GraphicsScreen::moveCursorLeft() {
  hideBlock();
  if (column_ > 1) {
    --column_;
  } else if (row_ > 1) {
    column_ = textColumns;
    --row_;
  }
  showBlock();
}

void GraphicsScreen::drawGlyph(unsigned char code) {
  const Glyph& glyph = fontGlyphs()[code];
  const int left = (column_ - 1) * cellSize;
  const int top = (row_ - 1) * cellSize;
  rowsChanging(top, top + cellSize - 1);
  for (int y = 0; y < cellSize; ++y) {
    for (int x = 0; x < cellSize; ++x) {
      const bool on = (glyph[static_cast<std::size_t>(y)] >> (7 - x)) & 1U;
      // Unset bits are plotted as 0, so a character replaces what its cell held.
      plot(left + x, top + y, on ? textColour : 0);
    }
  }
}

void GraphicsScreen::newLine() {
  column_ = 1;
  if (row_ < textRows) {
    ++row_;
    return;
  }
  // Past the last row the whole grid scrolls up one text row.
  rowsChanging(0, screenHeight - 1);
  // Copying forwards suits this overlap, as the target lies before the source; row_ stays at the
  // last row, now blank.
  std::copy(pixels_.begin() + cellSize * screenWidth, pixels_.end(), pixels_.begin());
  std::fill(pixels_.end() - cellSize * screenWidth, pixels_.end(), 0);
}

void GraphicsScreen::cursorRight() {
  if (column_ < textColumns) {
    ++column_;
    return;
  }
  newLine();
}

void GraphicsScreen::toggleCursorBlock() {
  const int left = (column_ - 1) * cellSize;
  const int top = (row_ - 1) * cellSize;
  rowsChanging(top, top + cellSize - 1);
  for (int y = 0; y < cellSize; ++y) {
    // Exclusive OR with 3 swaps 0 with 3 and 1 with 2, so a second call restores the cell exactly.
    for (int x = 0; x < cellSize; ++x) pixels_[(top + y) * screenWidth + left + x] ^= textColour;
  }
}

void GraphicsScreen::hideBlock() {
  if (!blockDrawn_) return;
  toggleCursorBlock();
  blockDrawn_ = false;
}

void GraphicsScreen::showBlock() {
  if (!cursorVisible_ || blockDrawn_) return;
  toggleCursorBlock();
  blockDrawn_ = true;
}

}  // namespace qx
