// The picture shown last stays as it was shown, whatever is drawn on its screen afterwards.
#include "platform/shown_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>

#include "platform/screen.h"

namespace qx {
namespace {

// A ball-sized sprite: 8 pixels wide, 4 rows, every pixel colour 3.
constexpr std::array<std::uint16_t, 10> block{16, 4, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

// A screen with text, a line and a sprite on it, and the cursor shown.
GraphicsScreen drawnScreen() {
  GraphicsScreen screen;
  screen.clear();
  screen.locate(3, 5);
  screen.print("Scores  3  7", true);
  screen.drawLine(14, 39, 14, 159, 2);
  screen.putSprite(100, 80, block);
  screen.setCursorVisible(true);
  return screen;
}

struct Drawing {
  const char* name;
  std::function<void(GraphicsScreen&)> draw;
};

TEST(ShownPicture, EveryWayOfDrawingLeavesTheShownPictureAsItWas) {
  const Drawing drawings[] = {
      {"a sprite", [](GraphicsScreen& s) { s.putSprite(100, 82, block); }},
      {"a line", [](GraphicsScreen& s) { s.drawLine(0, 199, 319, 0, 1); }},
      {"a pixel", [](GraphicsScreen& s) { s.setPixel(5, 190, 1); }},
      {"text", [](GraphicsScreen& s) { s.print("PLAYER 1 WINS!", false); }},
      {"a scroll",
       [](GraphicsScreen& s) {
         s.locate(textRows, 1);
         s.print("", true);
       }},
      {"a form feed", [](GraphicsScreen& s) { s.print("\f", false); }},
      {"the cursor", [](GraphicsScreen& s) { s.moveCursorLeft(); }},
      {"a clear", [](GraphicsScreen& s) { s.clear(); }},
      {"a copy over it", [](GraphicsScreen& s) { s = GraphicsScreen(); }},
      {"rows of another", [](GraphicsScreen& s) { s.copyRows(GraphicsScreen(), 30, 60); }},
  };
  for (const Drawing& drawing : drawings) {
    GraphicsScreen screen = drawnScreen();
    const GraphicsScreen asShown = screen;
    ShownPicture shown;
    shown.show(screen);
    drawing.draw(screen);
    ASSERT_NE(screen.pixels(), asShown.pixels()) << drawing.name << " draws nothing";
    GraphicsScreen copy;
    shown.copyTo(copy);
    EXPECT_EQ(copy.pixels(), asShown.pixels()) << drawing.name;
    EXPECT_EQ(shown.picture().pixels(), asShown.pixels()) << drawing.name;
    // Put together, it no longer follows the screen.
    screen.drawLine(0, 0, 319, 199, 3);
    EXPECT_EQ(shown.picture().pixels(), asShown.pixels()) << drawing.name;
  }
}

TEST(ShownPicture, FollowsThePictureShownLastAndCopiesItBackOntoItsOwnScreen) {
  GraphicsScreen screen = drawnScreen();
  GraphicsScreen kept;
  ShownPicture shown;
  EXPECT_EQ(shown.picture().pixels(), Pixels{}) << "nothing shown yet";

  shown.show(screen);
  screen.putSprite(10, 10, block);
  // The screen shown again is the picture as it stands now.
  shown.show(screen);
  const GraphicsScreen second = screen;
  screen.putSprite(10, 10, block);
  EXPECT_EQ(shown.picture().pixels(), second.pixels());

  // Another screen shown: the first one is no longer watched.
  kept = screen;
  const GraphicsScreen third = kept;
  shown.show(kept);
  screen.clear();
  kept.drawLine(0, 100, 319, 100, 1);
  EXPECT_EQ(shown.picture().pixels(), third.pixels());

  // Copied back onto the screen it is shown from, that screen is the picture again.
  const GraphicsScreen fourth = kept;
  shown.show(kept);
  kept.drawLine(0, 120, 319, 120, 2);
  shown.copyTo(kept);
  EXPECT_EQ(kept.pixels(), fourth.pixels());
  EXPECT_EQ(shown.picture().pixels(), fourth.pixels());
}

}  // namespace
}  // namespace qx
