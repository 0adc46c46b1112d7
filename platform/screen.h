// The 320 x 200 four-colour screen with its 40 x 25 text grid: pixels, lines, sprites, text, cursor.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/sprite.h"

namespace qx {

inline constexpr int screenWidth = 320;
inline constexpr int screenHeight = 200;
inline constexpr int textColumns = 40;
inline constexpr int textRows = 25;
inline constexpr int cellSize = 8;
inline constexpr int textColour = 3;

// Colour numbers 0-3, row by row; only a host turns them into colours.
using Pixels = std::array<std::uint8_t, screenWidth * screenHeight>;

// A sprite that does not fit on the screen where it is put (error 5).
struct SpriteOffScreen {};

// Told before rows of a screen change, so that it can keep them as they were.
class RowWatcher {
 public:
  // Rows top to bottom (both included) are about to change.
  virtual void rowsChanging(int top, int bottom) = 0;

 protected:
  ~RowWatcher() = default;
};

// The raster and the text cursor. Knows nothing of time or sound: the bell
// control code is reported back to the caller of print.
class GraphicsScreen {
 public:
  GraphicsScreen() = default;
  // A copy has the pixels and the cursor; a watcher stays with its own screen.
  GraphicsScreen(const GraphicsScreen& other);
  GraphicsScreen& operator=(const GraphicsScreen& other);
  ~GraphicsScreen() = default;

  // Every pixel to colour 0, the cursor to row 1, column 1.
  void clear();

  std::uint8_t pixel(int x, int y) const { return pixels_[y * screenWidth + x]; }
  void setPixel(int x, int y, int colour) {
    rowsChanging(y, y);
    plot(x, y, colour);
  }
  const Pixels& pixels() const { return pixels_; }
  // Copy rows top to bottom (both included) of other's pixels into this screen's.
  void copyRows(const GraphicsScreen& other, int top, int bottom);
  // The one watcher told before rows of this screen change; nullptr for none.
  void setWatcher(RowWatcher* watcher) { watcher_ = watcher; }

  // Combine the sprite into the screen with exclusive OR, its top-left at (x, y).
  // Throws SpriteOffScreen when any of it would lie outside the screen.
  void putSprite(int x, int y, SpriteView sprite);

  // A line including both end points, end points first moved into the screen.
  void drawLine(int x1, int y1, int x2, int y2, int colour);

  // Move the cursor to (row, column), both from 1.
  void locate(int row, int column);

  // Write text at the cursor, acting on control codes; newline ends the line.
  // Returns how many bell codes (7) the text held, for the caller to sound.
  int print(std::string_view text, bool newline);

  // Show or hide the cursor block (exclusive OR in colour 3 over its cell).
  void setCursorVisible(bool on);
  // One cell left; from column 1 to column 40 of the row above; stays at 1, 1.
  void moveCursorLeft();

  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  bool cursorVisible() const { return cursorVisible_; }

 private:
  void rowsChanging(int top, int bottom) {
    if (watcher_ != nullptr) watcher_->rowsChanging(top, bottom);
  }
  void plot(int x, int y, int colour) { pixels_[y * screenWidth + x] = static_cast<std::uint8_t>(colour); }
  void drawGlyph(unsigned char code);
  void newLine();
  void cursorRight();
  void toggleCursorBlock();
  void hideBlock();
  void showBlock();

  Pixels pixels_{};
  int row_ = 1;
  int column_ = 1;
  bool cursorVisible_ = false;
  bool blockDrawn_ = false;
  RowWatcher* watcher_ = nullptr;
};

}  // namespace qx
