// The frame loop: depth slots, the ball's projection, the delay and how a frame ends.
#include "rally/frame_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/flow.h"
#include "core/game.h"
#include "platform/pacing.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_host.h"

namespace qx {
namespace {

using test::columnLength;
using test::columnSprite;
using test::litPixels;

constexpr SlotTable halfWidths = {0, 2, 4, 6, 7, 8, 10, 11, 12};
constexpr SlotTable halfHeights = {0, 2, 4, 5, 7, 8, 9, 10, 11};

void setBallSizes(GameState& state) {
  state.ballHalfWidth = halfWidths;
  state.ballHalfHeight = halfHeights;
  state.perspectiveDivisor = 100;
}

TEST(DepthSlot, FollowsTheDepthAndPicksTheSpriteOfTheSlot) {
  struct Case {
    float ballZ;
    int slot;
    int sprite;
  };
  const Case cases[] = {
      {13, 1, 5},
      {23, 1, 5},
      {25, 2, 4},
      {37, 3, 3},
      {49, 4, 2},
      {61, 5, 1},
      {73, 6, 0},
      {83, 6, 0},
      {84, 7, 6},
      {95, 7, 6},
      {96, 8, 7},
      {97, 8, 7},
      // Slot 9 is drawn as slot 8; depths play never reaches stay within 1 to 8.
      {108, 8, 7},
      {119, 8, 7},
      {11, 1, 5},
      {150, 8, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ballZ);
    EXPECT_EQ(depthSlotFor(c.ballZ), c.slot);
    EXPECT_EQ(ballSpriteFor(c.slot), c.sprite);
  }
}

TEST(BallPlace, ProjectsAboutTheCentreAndRoundsHalvesAwayFromZero) {
  struct Case {
    float x, y, z;
    ScreenPoint topLeft;
  };
  const Case cases[] = {
      {0, 0, 95, {148, 89}},
      {11, 10, 93, {158, 98}},     // 148 + 10.23 and 9.3 - 10 + 99
      {5, 10, 95, {153, 99}},      // 152.75, and 98.5 rounds up
      {-120, -50, 25, {125, 83}},  // -12.5 - 4 + 99 = 82.5 rounds up
      {130, 55, 97, {273, 141}},
      // The product before the quotient: -150 x 33 / 100 is exactly -49.5.
      {0, -150, 33, {155, 46}},
  };
  GameState state;
  setBallSizes(state);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.z);
    state.ballX = c.x;
    state.ballY = c.y;
    state.ballZ = c.z;
    const ScreenPoint place = ballPlace(state, depthSlotFor(c.z));
    EXPECT_EQ(place.x, c.topLeft.x);
    EXPECT_EQ(place.y, c.topLeft.y);
  }
}

TEST(FrameDelay, MakesOneTurnForEveryWholeStepOfTheDelayCount) {
  struct Case {
    float speed;
    int turns;
  };
  const Case cases[] = {{0, 0}, {15, 180}, {.5F, 6}, {.9F, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    EXPECT_EQ(delayTurnsFor(c.speed * 12), c.turns);
  }
  EXPECT_EQ(delayTurnsFor(0.1F), 0);
}

// Notes when each frame begins.
class FrameHost : public test::TestHost {
 public:
  explicit FrameHost(MachineRules rules) { machineRules = rules; }
  void frameBegins() override { frameStartsUs.push_back(nowUs()); }
  std::vector<std::int64_t> frameStartsUs;
};

// A game whose sprites are columns of different heights, so the screen tells
// which sprite went where.
struct FrameGame {
  explicit FrameGame(MachineRules rules = MachineRules::current) : host(rules) {
    for (int number = 0; number < spriteCount; ++number) {
      game.sprites.arrays[static_cast<std::size_t>(number)] = columnSprite(spriteHeight(number), 3);
    }
    GameState& s = game.state;
    setStartUpValues(s);
    setBallSizes(s);
    s.paddleHalfWidth = {0, 16, 16};
    s.paddleHalfHeight = {0, 6, 6};
    s.backWallZ = 15;
    s.courtLeft = s.courtOffsetLeft = -130;
    s.courtRight = s.courtOffsetRight = 130;
    s.courtTop = s.courtOffsetTop = -55;
    s.courtBottom = s.courtOffsetBottom = 55;
    s.optionsSpeedOnly = false;
    s.delayCount = 0;
    s.ballZ = 95;
    s.ballVelZ = -2;
    platform.clearScreen();
  }
  static int spriteHeight(int number) { return number + 1; }

  // Run frames until the first wait past limitUs.
  void runUntil(std::int64_t limitUs) {
    host.limitUs = limitUs;
    EXPECT_THROW(runFrameLoop(game), test::TestTimeLimit);
  }

  FrameHost host;
  Platform platform{host};
  Game game{platform};
};

class FrameTest : public testing::Test, protected FrameGame {};

TEST_F(FrameTest, PutBallDrawsTheSpriteOfTheSlotAndErasesItExactly) {
  game.state.ballX = 11;
  game.state.ballY = 10;
  game.state.ballZ = 93;
  game.state.depthSlot = 7;
  platform.drawLine(150, 100, 170, 100, 2);
  const Pixels before = platform.screen().pixels();

  putBall(game);
  EXPECT_EQ(columnLength(platform.screen().pixels(), 158, 98), spriteHeight(6));
  putBall(game);
  EXPECT_EQ(platform.screen().pixels(), before);
}

TEST_F(FrameTest, TheFirstFrameOfARallyShowsTheBallOneStepAwayWithTheArrows) {
  game.state.ballX = 11;
  game.state.ballY = 10;

  runUntil(0);  // stops in the first frame's delay

  EXPECT_EQ(game.state.ballZ, 93);
  EXPECT_EQ(game.state.depthSlot, 7);
  const Pixels& screen = platform.screen().pixels();
  EXPECT_EQ(columnLength(screen, 158, 98), spriteHeight(6));
  EXPECT_EQ(litPixels(screen), spriteHeight(6)) << "only the ball is on the screen during the delay";
  // The picture shown holds the arrows as well: the left one stands in column 0.
  EXPECT_GT(columnLength(host.shown, 0, 99 + 7), 0);
  EXPECT_EQ(columnLength(host.shown, 158, 98), spriteHeight(6));
}

TEST_F(FrameTest, AFrameThatGoesOnErasesItsBallAfterTheDelay) {
  game.state.delayCount = 6;
  const std::int64_t frameUs = (pacing::frameWorkMs + 6 * pacing::delayTurnMs) * pacing::usPerMs;

  runUntil(frameUs);  // the first frame ends, the second stops in its delay

  EXPECT_EQ(host.nowUs(), 2 * frameUs) << "each frame lasts its work and six turns";
  EXPECT_EQ(game.state.ballZ, 91);
  const ScreenPoint place = ballPlace(game.state, 7);
  EXPECT_EQ(columnLength(platform.screen().pixels(), place.x, place.y), spriteHeight(6));
  EXPECT_EQ(litPixels(platform.screen().pixels()), spriteHeight(6)) << "the first frame's ball is gone";
}

TEST(FrameLength, AFrameThatWaitsForAToneIsLongerByTheWait) {
  // A return sounds 440 Hz for a tick, then waits for it to sound 880 Hz; a
  // ball at a side wall and the floor at once sounds two bounce tones, the
  // second after the first's half tick.
  constexpr std::int64_t tickUs = 54'945;
  constexpr std::int64_t halfTickUs = 27'473;
  struct Case {
    const char* what;
    float speed;
    float x, y, z, velX, velY, velZ;  // before the frame's step
    std::int64_t waitUs;
  };
  const Case cases[] = {
      {"plain", 0, 0, 0, 61, 0, 0, -2, 0},
      {"return", 0, -75, 0, 93, 0, 0, 2, tickUs},
      {"double bounce", 0, 117, 44, 95, 3, 2, -2, halfTickUs},
      {"plain", 15, 0, 0, 61, 0, 0, -2, 0},
      {"return", 15, -75, 0, 93, 0, 0, 2, tickUs},
      {"double bounce", 15, 117, 44, 95, 3, 2, -2, halfTickUs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << " at speed " << c.speed);
    FrameGame play;
    GameState& s = play.game.state;
    s.delayCount = 12 * c.speed;
    s.ballX = c.x;
    s.ballY = c.y;
    s.ballZ = c.z;
    s.ballVelX = c.velX;
    s.ballVelY = c.velY;
    s.ballVelZ = c.velZ;
    const std::int64_t delayUs = delayTurnsFor(s.delayCount) * pacing::delayTurnMs * pacing::usPerMs;
    const std::int64_t frameUs = c.waitUs + pacing::frameWorkMs * pacing::usPerMs + delayUs;

    const GameState start = s;
    play.runUntil(frameUs);  // the first frame ends, the second stops in its delay

    ASSERT_EQ(play.host.frameStartsUs.size(), 2U);
    EXPECT_EQ(play.host.tones.size() >= 2, c.waitUs > 0);
    EXPECT_EQ(play.host.frameStartsUs[1] - play.host.frameStartsUs[0], frameUs);

    // A recording of the first rules plays back as it was made: the wait was
    // taken out of the frame's work and delay.
    FrameGame first(MachineRules::first);
    first.game.state = start;
    first.runUntil(frameUs);
    ASSERT_GE(first.host.frameStartsUs.size(), 2U);
    EXPECT_EQ(first.host.frameStartsUs[1] - first.host.frameStartsUs[0],
              std::max(c.waitUs, pacing::frameWorkMs * pacing::usPerMs + delayUs));
  }
}

TEST_F(FrameTest, AMissOrAClosedMatchLeavesTheFrameForItsFlowPoint) {
  struct Case {
    const char* what;
    bool matchOver;
    float ballVelZ;
    FlowPoint target;
  };
  const Case cases[] = {
      {"miss", false, 2, FlowPoint::startRally},
      {"match over", true, -2, FlowPoint::startGame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform.clearScreen();
    game.state.ballX = 100;  // far from the paddle
    game.state.ballY = 0;
    game.state.ballZ = 95;
    game.state.ballVelX = game.state.ballVelY = 0;
    game.state.ballVelZ = c.ballVelZ;
    game.state.matchOver = c.matchOver;
    // The speed for the options that close a match.
    host.pressAt(host.nowUs() + 1000, "3");
    host.pressAt(host.nowUs() + 2000, "\r");
    try {
      runFrameLoop(game);
      ADD_FAILURE() << "the frame loop returned";
    } catch (const EnterFlowPoint& entered) {
      EXPECT_EQ(entered.target, c.target);
    }
    platform.flushKeyBuffer();
  }
}

}  // namespace
}  // namespace qx
