// The paddles and the turn arrows: where they are put, which sprites, and that a second draw erases the first.
#include "court/paddles.h"

#include <gtest/gtest.h>

#include "core/game.h"
#include "court/court.h"
#include "court/sprites.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_host.h"

namespace qx {
namespace {

using test::columnLength;
using test::columnSprite;
using test::litPixels;

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Point& p) { return out << "(" << p.x << ", " << p.y << ")"; }

// The top-left lit pixel, scanning row by row.
Point firstLit(const Pixels& pixels) {
  for (int y = 0; y < screenHeight; ++y) {
    for (int x = 0; x < screenWidth; ++x) {
      if (pixels[static_cast<std::size_t>(y * screenWidth + x)] != 0) return {x, y};
    }
  }
  return {-1, -1};
}

// The state the two operations read, as start-up, the loader and drawCourt leave it.
void setUpState(GameState& s) {
  setStartUpValues(s);
  s.paddleHalfWidth = {0, 16, 16};
  s.paddleHalfHeight = {0, 6, 6};
  s.perspectiveDivisor = 100;
  s.courtLeft = -130;
  s.courtBottom = 55;
}

// Sprites that tell their number by their height: a column of number + 1 pixels.
class MarkedSpritesTest : public testing::Test {
 protected:
  MarkedSpritesTest() {
    for (int number = 0; number < spriteCount; ++number) {
      game.sprites.arrays[static_cast<std::size_t>(number)] = columnSprite(heightOf(number), 3);
    }
    setUpState(game.state);
    platform.clearScreen();
  }
  static int heightOf(int number) { return number + 1; }
  const Pixels& pixels() { return platform.screen().pixels(); }

  test::TestHost host;
  Platform platform{host};
  Game game{platform};
};

// The real sprites on the court.
class RealSpritesTest : public testing::Test {
 protected:
  RealSpritesTest() {
    loadSpriteSet(game, 0, 15);
    platform.clearScreen();
    drawCourt(game);
    setUpState(game.state);
  }
  const Pixels& pixels() { return platform.screen().pixels(); }

  test::TestHost host;
  Platform platform{host};
  Game game{platform};
};

TEST_F(MarkedSpritesTest, APaddleIsPutSixteenLeftOfAndSixAboveItsCentre) {
  struct Case {
    int player;
    float x, y;
    Point topLeft;
  };
  const Case cases[] = {
      {1, -75, 0, {68, 93}},
      {2, 75, 0, {218, 93}},
      {1, -114, -49, {29, 44}},
      {2, 114, 49, {257, 142}},
      {1, 0, 0, {143, 93}},
      {2, -114, 49, {29, 142}},
      // Not whole numbers in play, but the sums are rounded, halves away from zero:
      // 143.5 and 93.5 give 144 and 94, 142.5 and 92.5 give 143 and 93.
      {1, 0.5F, 0.5F, {144, 94}},
      {2, -0.5F, -0.5F, {143, 93}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "player " << c.player << " at " << c.x << ", " << c.y);
    platform.clearScreen();
    (c.player == 2 ? game.state.paddle2X : game.state.paddle1X) = c.x;
    (c.player == 2 ? game.state.paddle2Y : game.state.paddle1Y) = c.y;
    drawPaddle(game, c.player);
    EXPECT_EQ(firstLit(pixels()), c.topLeft);
    EXPECT_EQ(litPixels(pixels()), heightOf(c.player == 2 ? 9 : 8));
  }
}

TEST_F(MarkedSpritesTest, EachPlayerHasHisOwnPaddleSpriteAndPosition) {
  game.state.paddle1X = -75;
  game.state.paddle2X = 75;
  drawPaddle(game, 1);
  EXPECT_EQ(columnLength(pixels(), 68, 93), heightOf(8));
  EXPECT_EQ(columnLength(pixels(), 218, 93), 0);
  drawPaddle(game, 2);
  EXPECT_EQ(columnLength(pixels(), 218, 93), heightOf(9));
}

TEST_F(MarkedSpritesTest, TheArrowsFollowTheBallAndRoundTheirHalvesAwayFromZero) {
  struct Case {
    const char* what;
    float ballX, ballY, ballZ;
    Point left, bottom;
  };
  const Case cases[] = {
      {"centre at full scale", 0, 0, 100, {0, 97}, {155, 174}},
      {"centre at the paddle plane: 97.1 and 155.2", 0, 0, 95, {0, 97}, {155, 174}},
      {"full scale: shafts at 99 + y and 157 + x", 10, -20, 100, {0, 77}, {165, 174}},
      {"99 + 0.5 gives 100, not 99", 4, 4, 25, {0, 100}, {159, 174}},
      {"159 + 0.5 gives 160", 6, 2, 25, {0, 99}, {160, 174}},
      {"99 - 0.5 gives 99 (98.5 rounds up)", 2, 0, 25, {0, 99}, {159, 174}},
      {"the far corner: 106.95 and 138.9", -130, 55, 15, {0, 107}, {139, 174}},
      {"a near corner: 43.71 and 281.22", 130, -55, 97, {0, 44}, {281, 174}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform.clearScreen();
    game.state.ballX = c.ballX;
    game.state.ballY = c.ballY;
    game.state.ballZ = c.ballZ;
    game.state.activePlayer = 1;
    drawTurnArrows(game);
    EXPECT_EQ(columnLength(pixels(), c.left.x, c.left.y), heightOf(12));
    EXPECT_EQ(columnLength(pixels(), c.left.x, c.left.y - 1), 0);
    EXPECT_EQ(columnLength(pixels(), c.bottom.x, c.bottom.y), heightOf(13));
    EXPECT_EQ(litPixels(pixels()), heightOf(12) + heightOf(13));
  }
}

TEST_F(MarkedSpritesTest, TheArrowsAreInTheActivePlayersSprites) {
  struct Case {
    float activePlayer;
    int leftSprite, bottomSprite;
  };
  const Case cases[] = {{1, 12, 13}, {2, 15, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "player " << c.activePlayer);
    platform.clearScreen();
    game.state.ballZ = 100;
    game.state.activePlayer = c.activePlayer;
    drawTurnArrows(game);
    EXPECT_EQ(columnLength(pixels(), 0, 97), heightOf(c.leftSprite));
    EXPECT_EQ(columnLength(pixels(), 155, 174), heightOf(c.bottomSprite));
  }
}

TEST_F(RealSpritesTest, ThePaddlesAreInTheirPlayersColours) {
  game.state.paddle1X = -75;
  game.state.paddle2X = 75;
  drawPaddle(game, 1);
  drawPaddle(game, 2);
  const GraphicsScreen& screen = platform.screen();
  // The paddle's top row starts two pixels in; its sides are six pixels thick.
  EXPECT_EQ(screen.pixel(68, 93), 0);
  EXPECT_EQ(screen.pixel(70, 93), 1);
  EXPECT_EQ(screen.pixel(68, 99), 1);
  EXPECT_EQ(screen.pixel(74, 99), 0);
  EXPECT_EQ(screen.pixel(220, 93), 2);
  EXPECT_EQ(screen.pixel(218, 99), 2);
  // The centre of the paddle is hollow.
  EXPECT_EQ(screen.pixel(159 - 75, 99), 0);
}

TEST_F(RealSpritesTest, TheArrowShaftsLineUpWithTheBallAtFullScale) {
  game.state.ballX = 10;
  game.state.ballY = -20;
  game.state.ballZ = 100;
  game.state.activePlayer = 2;
  drawTurnArrows(game);
  const GraphicsScreen& screen = platform.screen();
  // The left arrow's middle row at 99 + ballY, all nine pixels; the bottom arrow's middle column at 157 + ballX.
  for (int x = 0; x < 9; ++x) EXPECT_EQ(screen.pixel(x, 79), 2) << x;
  for (int y = 174; y < 182; ++y) EXPECT_EQ(screen.pixel(167, y), 2) << y;
  EXPECT_EQ(screen.pixel(166, 174), 0);
}

TEST_F(RealSpritesTest, DrawingAPaddleTwiceRestoresTheScreenAlsoAcrossACourtLine) {
  struct Case {
    int player;
    float x, y;
  };
  // At the limits the paddles lie across the diagonal edges; at -114, 0 over
  // the other paddle's place; at the centre over the back wall.
  const Case cases[] = {{1, -114, -49}, {2, 114, 49}, {1, -114, 49}, {2, 114, -49}, {1, 0, 0}, {2, 75, 0}};
  game.state.paddle1X = 75;
  drawPaddle(game, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "player " << c.player << " at " << c.x << ", " << c.y);
    const Pixels before = pixels();
    float& x = c.player == 2 ? game.state.paddle2X : game.state.paddle1X;
    float& y = c.player == 2 ? game.state.paddle2Y : game.state.paddle1Y;
    const float oldX = x;
    const float oldY = y;
    x = c.x;
    y = c.y;
    drawPaddle(game, c.player);
    EXPECT_NE(pixels(), before);
    drawPaddle(game, c.player);
    EXPECT_EQ(pixels(), before);
    x = oldX;
    y = oldY;
  }
}

TEST_F(RealSpritesTest, DrawingTheArrowsTwiceRestoresTheScreen) {
  const float balls[][3] = {{0, 0, 95}, {-130, -55, 97}, {130, 55, 97}, {11, 10, 15}};
  for (const auto& ball : balls) {
    for (const float active : {1.0F, 2.0F}) {
      SCOPED_TRACE(testing::Message() << ball[0] << ", " << ball[1] << ", " << ball[2] << " player " << active);
      game.state.ballX = ball[0];
      game.state.ballY = ball[1];
      game.state.ballZ = ball[2];
      game.state.activePlayer = active;
      const Pixels before = pixels();
      drawTurnArrows(game);
      EXPECT_NE(pixels(), before);
      drawTurnArrows(game);
      EXPECT_EQ(pixels(), before);
    }
  }
}

TEST_F(RealSpritesTest, TheArrowsStayClearOfTheCourtAndTheFlashLines) {
  const Pixels court = pixels();
  game.state.ballX = -130;
  game.state.ballY = 55;
  game.state.ballZ = 97;
  game.state.activePlayer = 1;
  drawTurnArrows(game);
  // Every lit pixel of the court is still there and no arrow pixel touches x 14 or y 169.
  for (std::size_t i = 0; i < court.size(); ++i) {
    if (court[i] != 0) {
      ASSERT_EQ(pixels()[i], court[i]);
    }
  }
  for (int y = 0; y < screenHeight; ++y) EXPECT_EQ(platform.screen().pixel(14, y), court[y * screenWidth + 14]);
  for (int x = 0; x < screenWidth; ++x) EXPECT_EQ(platform.screen().pixel(x, 169), 0);
}

}  // namespace
}  // namespace qx
