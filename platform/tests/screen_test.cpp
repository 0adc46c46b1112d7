// The screen's primitives: the line rule, exclusive-OR sprites, text, control codes and the cursor.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "platform/font.h"
#include "platform/rounding.h"
#include "platform/screen.h"
#include "platform/text_grid.h"

namespace qx {
namespace {

using Points = std::vector<std::pair<int, int>>;

Points litPixels(const GraphicsScreen& screen) {
  Points points;
  for (int y = 0; y < screenHeight; ++y)
    for (int x = 0; x < screenWidth; ++x)
      if (screen.pixel(x, y) != 0) points.emplace_back(x, y);
  return points;
}

struct LineCase {
  const char* name;
  int x1, y1, x2, y2;
  Points expected;
};

TEST(DrawLine, FollowsTheSteppingRule) {
  const LineCase cases[] = {
      // Shallow: major x, error starts at 4 div 2 = 2 and grows by 1.
      {"shallow", 0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
      // Steep: major y.
      {"steep", 0, 0, 1, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}},
      // 45 degrees is stepped along y; every step moves both.
      {"diagonal", 3, 3, 0, 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      // Drawn backwards the rule picks other pixels than forwards.
      {"shallow backwards", 4, 1, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},
      {"single point", 7, 9, 7, 9, {{7, 9}}},
      // End points are moved into the screen first.
      {"clipped", -5, 199, 2, 250, {{0, 199}, {1, 199}, {2, 199}}},
      {"clipped far corner", 318, -3, 400, -3, {{318, 0}, {319, 0}}},
  };
  for (const LineCase& c : cases) {
    GraphicsScreen screen;
    screen.drawLine(c.x1, c.y1, c.x2, c.y2, 2);
    Points expected = c.expected;
    std::sort(expected.begin(), expected.end(),
              [](auto a, auto b) { return std::pair(a.second, a.first) < std::pair(b.second, b.first); });
    EXPECT_EQ(litPixels(screen), expected) << c.name;
  }
}

TEST(DrawLine, EndsExactlyOnItsLastPointAndReplacesPixels) {
  GraphicsScreen screen;
  screen.drawLine(23, 159, 134, 112, 3);
  EXPECT_EQ(screen.pixel(23, 159), 3);
  EXPECT_EQ(screen.pixel(134, 112), 3);
  EXPECT_EQ(litPixels(screen).size(), 112U);  // major difference 111, so 112 pixels
  screen.drawLine(23, 159, 134, 112, 0);
  EXPECT_TRUE(litPixels(screen).empty());
}

TEST(PutSprite, DecodesPackedRowsAndXorTwiceRestores) {
  // A 3 x 2 sprite, rows 1 2 3 and 3 0 1: bytes 0b01101100 = 0x6C and
  // 0b11000100 = 0xC4, the first byte in the low half of the word.
  const std::uint16_t sprite[] = {6, 2, 0xC46C};
  GraphicsScreen screen;
  screen.drawLine(0, 10, 319, 10, 3);
  screen.drawLine(11, 0, 11, 199, 1);
  const Pixels before = screen.pixels();
  screen.putSprite(10, 10, sprite);
  EXPECT_EQ(screen.pixel(10, 10), 3 ^ 1);
  EXPECT_EQ(screen.pixel(11, 10), 1 ^ 2);  // the crossing of both lines
  EXPECT_EQ(screen.pixel(12, 10), 3 ^ 3);
  EXPECT_EQ(screen.pixel(10, 11), 3);
  EXPECT_EQ(screen.pixel(11, 11), 1);  // colour 0 leaves the screen alone
  EXPECT_EQ(screen.pixel(12, 11), 1);
  screen.putSprite(10, 10, sprite);
  EXPECT_EQ(screen.pixels(), before);
}

TEST(PutSprite, RefusesASpriteThatLeavesTheScreen) {
  const std::uint16_t sprite[] = {6, 2, 0xC46C};
  GraphicsScreen screen;
  EXPECT_THROW(screen.putSprite(318, 0, sprite), SpriteOffScreen);
  EXPECT_THROW(screen.putSprite(0, 199, sprite), SpriteOffScreen);
  EXPECT_THROW(screen.putSprite(-1, 0, sprite), SpriteOffScreen);
  const std::uint16_t tooShort[] = {64, 2, 0};
  EXPECT_THROW(screen.putSprite(0, 0, tooShort), SpriteOffScreen);
  EXPECT_NO_THROW(screen.putSprite(317, 198, sprite));
}

TEST(Text, PrintsGlyphsAndMovesTheCursor) {
  GraphicsScreen screen;
  screen.locate(3, 38);
  EXPECT_EQ(screen.print("ABCD", false), 0);
  EXPECT_EQ(readText(screen.pixels(), 3, 38, 3), "ABC");
  EXPECT_EQ(readText(screen.pixels(), 4, 1, 1), "D");  // past column 40 onto the next row
  EXPECT_EQ(screen.cursorRow(), 4);
  EXPECT_EQ(screen.cursorColumn(), 2);
  screen.print("", true);
  EXPECT_EQ(screen.cursorRow(), 5);
  EXPECT_EQ(screen.cursorColumn(), 1);
  // A cell is drawn colour 3 on 0, replacing what was there.
  screen.drawLine(0, 40, 319, 40, 1);
  screen.locate(6, 1);
  screen.print(" ", false);
  EXPECT_EQ(screen.pixel(3, 40), 0);
  EXPECT_EQ(screen.pixel(8, 40), 1);
}

TEST(Text, ControlCodesActInsteadOfBeingDrawn) {
  GraphicsScreen screen;
  screen.locate(2, 5);
  EXPECT_EQ(screen.print("a\x07"
                         "b",
                         false),
            1);  // the bell is reported to the caller
  EXPECT_EQ(readText(screen.pixels(), 2, 5, 3), "ab ");
  screen.print(
      "\x1c"
      "c\x1d\x1d"
      "d",
      false);  // right, c, back over c and the gap, d
  EXPECT_EQ(readText(screen.pixels(), 2, 5, 5), "abdc ");
  screen.print("x\ry\nz", false);
  EXPECT_EQ(readText(screen.pixels(), 3, 1, 1), "y");
  EXPECT_EQ(readText(screen.pixels(), 4, 1, 1), "z");
  screen.print("\x0c", false);
  EXPECT_EQ(litPixels(screen).size(), 0U);
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(Text, ScrollsUpOneRowPastTheLastRow) {
  GraphicsScreen screen;
  screen.locate(1, 1);
  screen.print("top", true);
  screen.locate(25, 1);
  screen.print("bottom", true);
  EXPECT_EQ(readText(screen.pixels(), 24, 1, 6), "bottom");
  EXPECT_EQ(readText(screen.pixels(), 25, 1, 6), "      ");
  EXPECT_EQ(readText(screen.pixels(), 1, 1, 3), "   ");
  EXPECT_EQ(screen.cursorRow(), 25);
}

TEST(Text, CharacterCodesUseTheAdaptersSet) {
  GraphicsScreen screen;
  screen.locate(1, 1);
  screen.print(std::string{static_cast<char>(178), static_cast<char>(1), static_cast<char>(219)}, false);
  EXPECT_EQ(cellCode(screen.pixels(), 1, 1), 178);
  EXPECT_EQ(cellCode(screen.pixels(), 1, 2), 1);
  EXPECT_EQ(cellCode(screen.pixels(), 1, 3), 219);
  // The shaded block is neither blank nor full.
  const Glyph& shade = fontGlyphs()[178];
  EXPECT_NE(shade, Glyph{});
  EXPECT_NE(shade, fontGlyphs()[219]);
}

TEST(Cursor, BlockIsXoredAtTheCursorAndMovesWithIt) {
  GraphicsScreen screen;
  screen.locate(12, 31);
  screen.setCursorVisible(true);
  EXPECT_EQ(cellCode(screen.pixels(), 12, 31), 219);
  screen.print("7", false);
  EXPECT_EQ(cellCode(screen.pixels(), 12, 31), '7');  // removed before the character is written
  EXPECT_EQ(cellCode(screen.pixels(), 12, 32), 219);
  screen.setCursorVisible(false);
  EXPECT_EQ(cellCode(screen.pixels(), 12, 32), ' ');
}

TEST(Cursor, MoveLeftWrapsToTheRowAboveAndStopsAtTheCorner) {
  GraphicsScreen screen;
  screen.locate(5, 1);
  screen.moveCursorLeft();
  EXPECT_EQ(screen.cursorRow(), 4);
  EXPECT_EQ(screen.cursorColumn(), 40);
  screen.locate(1, 1);
  screen.moveCursorLeft();
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(Rounding, HalvesAwayFromZeroIntFloorsDivTruncates) {
  const std::pair<float, int> rounds[] = {{2.5F, 3},   {-2.5F, -3}, {0.5F, 1},    {-0.5F, -1},    {152.75F, 153},
                                          {98.5F, 99}, {82.5F, 83}, {2.4999F, 2}, {-2.4999F, -2}, {15.5F, 16}};
  for (auto [value, expected] : rounds) EXPECT_EQ(roundHalfAway(value), expected) << value;
  EXPECT_EQ(intFloor(-0.5F), -1);
  EXPECT_EQ(intFloor(11.999F), 11);
  EXPECT_EQ(intFloor(-6.0F), -6);
  EXPECT_EQ(divTrunc(95, 12), 7);
  EXPECT_EQ(divTrunc(-7, 2), -3);
  EXPECT_EQ(divTrunc(50, 4), 12);
}

}  // namespace
}  // namespace qx
