// The soft flashes: a flash at half contrast against the picture it lights,
// and at most three a second.
#include "platform/services/shown_colours.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace qx {
namespace {

// A picture with an arrow (colour 1) at pixel 10, and its flash: a white
// line at row 0 and no arrow.
struct Frame {
  Pixels steady{};
  Pixels flash{};
  Frame() {
    steady[10] = 1;
    for (std::size_t x = 0; x < screenWidth; ++x) flash[x] = 3;
  }
};

TEST(SoftFlashes, OffEveryPictureIsShownAsItIs) {
  Frame frame;
  SoftFlashes soft;
  EXPECT_EQ(soft.show(frame.steady, false, 0), &frame.steady);
  EXPECT_EQ(soft.show(frame.flash, true, 1000), &frame.flash);
  EXPECT_EQ(soft.show(frame.flash, true, 2000), &frame.flash);
}

TEST(SoftFlashes, AFlashIsHalfWayAndAtMostThreeASecond) {
  Frame frame;
  frame.steady[screenWidth + 10] = 1;  // the arrow the flash hides
  SoftFlashes soft;
  soft.setOn(true);
  soft.show(frame.steady, false, 0);
  const Pixels* shown = soft.show(frame.flash, true, 1000);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ((*shown)[0], halfWay(0, 3));
  EXPECT_EQ((*shown)[10], halfWay(1, 3));
  EXPECT_EQ((*shown)[screenWidth + 10], halfWay(1, 0));
  EXPECT_EQ((*shown)[2 * screenWidth], 0);
  // The game's colour of every pixel is the flash's.
  for (std::size_t i = 0; i < shown->size(); ++i) ASSERT_EQ((*shown)[i] & 3, frame.flash[i]) << i;
  soft.show(frame.steady, false, 20'000);
  EXPECT_EQ(soft.show(frame.flash, true, 1000 + SoftFlashes::fewestUsBetween - 1), nullptr);
  EXPECT_NE(soft.show(frame.flash, true, 1000 + SoftFlashes::fewestUsBetween), nullptr);
}

TEST(SoftFlashes, HalfWayColoursLieBetweenTheirTwo) {
  for (const bool distinct : {false, true}) {
    const auto colours = shownColours(distinct);
    const auto& game = distinct ? distinctPalette : palette;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(colours[c].green, game[c].green);
    const Rgb lit = colours[halfWay(0, 3)];
    EXPECT_EQ(lit.red, 128);
    EXPECT_EQ(lit.green, 128);
    EXPECT_EQ(lit.blue, 128);
    EXPECT_EQ(colours[halfWay(1, 1)].green, game[1].green);
  }
}

}  // namespace
}  // namespace qx
