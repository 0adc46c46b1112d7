// A missed ball: who scores, the tones and the pause, the erase, the paddles sent home and the new serve.
#include "rally/serve.h"

#include <gtest/gtest.h>

#include "core/game.h"
#include "court/paddles.h"
#include "platform/pacing.h"
#include "platform/random.h"
#include "rally/collisions.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_host.h"

namespace qx {
namespace {

using test::columnLength;
using test::columnSprite;
using test::litPixels;

// The largest draw below 1 that the generator gives.
constexpr float highestDraw = 1 - 1.0F / 16777216;

// The missed ball at (130, 55, 97) is drawn in slot 8, sprite 7, its top-left here.
constexpr int missedBallX = 273;
// The ball's centre is (159, 99) on the screen, and x and y are scaled by z / 100: 130 x 97 / 100
// - 12 + 159 = 273.1 and 55 x 97 / 100 - 11 + 99 = 141.35, with 12 and 11 the half sizes of slot
// 8. A change to those tables or to the divisor moves this point.
constexpr int missedBallY = 141;

class ServeTest : public testing::Test {
 protected:
  ServeTest() {
    for (int number = 0; number < spriteCount; ++number) {
      // Sprite n is a column n + 1 pixels high, so a measured length names the sprite: 8 pixels
      // can only be sprite 7.
      game.sprites.arrays[static_cast<std::size_t>(number)] = columnSprite(spriteHeight(number), 3);
    }
    GameState& s = game.state;
    setStartUpValues(s);
    s.optionsSpeedOnly = false;
    s.ballHalfWidth = {0, 2, 4, 6, 7, 8, 10, 11, 12};
    s.ballHalfHeight = {0, 2, 4, 5, 7, 8, 9, 10, 11};
    s.paddleHalfWidth = {0, 16, 16};
    s.paddleHalfHeight = {0, 6, 6};
    s.perspectiveDivisor = 100;
    s.backWallZ = 15;
    s.courtLeft = s.courtOffsetLeft = -130;
    s.courtRight = s.courtOffsetRight = 130;
    s.courtTop = s.courtOffsetTop = -55;
    s.courtBottom = s.courtOffsetBottom = 55;
    platform.clearScreen();
  }
  static int spriteHeight(int number) { return number + 1; }

  // The ball as the frame drew it when it passed the paddles, and the paddles.
  void showMissedBall() {
    // Position, depth and slot must agree with the point and sprite drawn below, because the serve
    // has only this state to find the picture it erases.
    GameState& s = game.state;
    s.ballX = 130;
    s.ballY = 55;
    s.ballZ = 97;
    s.ballVelZ = 2;
    s.depthSlot = 8;
    platform.putSprite(missedBallX, missedBallY, game.sprites[7]);
    drawPaddle(game, 1);
    if (s.playerCount == 2) drawPaddle(game, 2);
  }

  // The order of these members matters: the platform is built on the host and the game on the
  // platform.
  test::TestHost host;
  Platform platform{host};
  Game game{platform};
};

TEST_F(ServeTest, TheMissGivesThePointToTheOtherPlayerOrCountsAgainstTheOnlyOne) {
  struct Case {
    float players, active;
    float score1, score2;
  };
  // With two players a miss by player 1 takes score2 from 4 to 5. With one player score1 counts
  // the misses, so it goes from 3 to 4.
  const Case cases[] = {{2, 1, 3, 5}, {2, 2, 4, 4}, {1, 1, 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.players << " players, player " << c.active << " missed");
    game.state.playerCount = c.players;
    game.state.activePlayer = c.active;
    game.state.score1 = 3;
    game.state.score2 = 4;

    scoreMiss(game);

    EXPECT_EQ(game.state.score1, c.score1);
    EXPECT_EQ(game.state.score2, c.score2);
    EXPECT_EQ(game.state.activePlayer, c.active);
  }
}

TEST_F(ServeTest, TheCollisionStepHandsAPassedBallToTheMissAndKeepsTheTurn) {
  game.state.activePlayer = 2;
  showMissedBall();

  EXPECT_EQ(resolveCollisions(game), CollisionOutcome::ballServed);

  EXPECT_EQ(game.state.score1, 1);
  EXPECT_EQ(game.state.activePlayer, 2);
}

TEST_F(ServeTest, TheServeErasesBallAndPaddlesAndSendsBothPaddlesHome) {
  for (const float players : {2.0F, 1.0F}) {
    SCOPED_TRACE(testing::Message() << players << " players");
    platform.clearScreen();
    GameState& s = game.state;
    s.playerCount = players;
    // Both paddles stand away from home before they are drawn, so the serve has to erase them at
    // the old places before it moves them.
    s.paddle1X = 30;
    s.paddle1Y = 20;
    s.paddle2X = -40;
    s.paddle2Y = -10;
    showMissedBall();

    serveBall(game);

    EXPECT_EQ(litPixels(platform.screen().pixels()), 0) << "nothing is left, and paddle 2 is never drawn alone";
    EXPECT_EQ(s.paddle1X, -75);
    EXPECT_EQ(s.paddle1Y, 0);
    // Paddle 2 goes home in the one-player round too, though it was not on the screen.
    EXPECT_EQ(s.paddle2X, 75);
    EXPECT_EQ(s.paddle2Y, 0);
  }
}

TEST_F(ServeTest, ServePlacesAndStepsSpanTheirRanges) {
  // The low edge is left out and the high one included: -129 to 130 for a limit of 130, -54 to 55
  // for 55.
  EXPECT_EQ(servePosition(0, 130), -129);
  EXPECT_EQ(servePosition(highestDraw, 130), 130);
  EXPECT_EQ(servePosition(0, 55), -54);
  EXPECT_EQ(servePosition(highestDraw, 55), 55);
  EXPECT_EQ(serveStep(0), -5);
  EXPECT_EQ(serveStep(highestDraw), 5);
  EXPECT_EQ(serveStep(0.5F), 0);
}

TEST_F(ServeTest, TheServeDrawsXThenYThenEachStepUntilItIsNotZero) {
  // A seed whose third draw is a zero step, so the sideways step is drawn again.
  int seed = 0;
  // The first two draws are spent on x and y, so the third is the first try at the sideways step.
  for (;; ++seed) {
    Random probe;
    probe.seed(seed);
    probe.next();
    probe.next();
    if (serveStep(probe.next()) == 0) break;
  }
  platform.seedRandom(seed);
  Random same;
  // This twin generator repeats the platform's draws. Any other draw between the seeding and the
  // serve would shift every value expected below.
  same.seed(seed);
  showMissedBall();

  serveBall(game);

  EXPECT_EQ(game.state.ballX, servePosition(same.next(), 130));
  EXPECT_EQ(game.state.ballY, servePosition(same.next(), 55));
  // Besides checking the seed, this takes the rejected zero out of the twin's sequence, so the
  // loops below start at the redraw.
  EXPECT_EQ(serveStep(same.next()), 0);
  float velX = 0;
  while (velX == 0) velX = serveStep(same.next());
  float velY = 0;
  while (velY == 0) velY = serveStep(same.next());
  EXPECT_EQ(game.state.ballVelX, velX);
  EXPECT_EQ(game.state.ballVelY, velY);
  // The next values agree only if both generators have made the same number of draws.
  EXPECT_EQ(platform.random(), same.next()) << "no draw more than the serve needs";
  EXPECT_EQ(game.state.ballZ, 97) << "the rally sets the depth";
}

TEST_F(ServeTest, AMissSoundsFallingTonesScoresPausesWithTheBallShownThenServes) {
  showMissedBall();

  playOutMiss(game);

  ASSERT_GE(host.tones.size(), 2U);
  EXPECT_EQ(host.tones[0].frequencyHz, 220);
  EXPECT_EQ(host.tones[0].durationTicks, 2);
  EXPECT_EQ(host.tones[1].frequencyHz, 110);
  EXPECT_EQ(host.tones[1].durationTicks, 2);
  // This relies on the start-up values: two players, player 1 to play and no points yet.
  EXPECT_EQ(game.state.score2, 1);
  EXPECT_EQ(game.state.ballVelZ, -2) << "the new ball flies away";
  EXPECT_GE(host.nowUs(), pacing::missPauseTurns * pacing::delayTurnMs * pacing::usPerMs);
  // The picture of the pause: the new score with the missed ball still there.
  EXPECT_EQ(test::textAt(host.shown, 3, 34, 2), " 1");
  // The shown picture dates from the pause, while the platform's screen is read after the serve,
  // when the same column must be empty.
  EXPECT_EQ(columnLength(host.shown, missedBallX, missedBallY), spriteHeight(7));
  EXPECT_EQ(columnLength(platform.screen().pixels(), missedBallX, missedBallY), 0);
}

TEST_F(ServeTest, AWinningMissWaitsForTheKeyBeforeThePause) {
  game.state.score1 = 20;
  game.state.score2 = 20;
  game.state.activePlayer = 2;
  showMissedBall();
  // The key comes half a second in, and the full pause must follow it. A pause that ran during the
  // wait for the key would end too early for the last check.
  const std::int64_t keyUs = 500 * pacing::usPerMs;
  host.pressAt(keyUs, "k");

  playOutMiss(game);

  EXPECT_EQ(game.state.score1, 21);
  EXPECT_TRUE(game.state.matchOver);
  EXPECT_EQ(game.state.lastKey, "k");
  // The message outlasts the serve, which takes only the ball and the paddles off the screen.
  EXPECT_EQ(test::textAt(platform.screen(), 3, 13, 14), "PLAYER 1 WINS!");
  EXPECT_GE(host.nowUs(), keyUs + pacing::missPauseTurns * pacing::delayTurnMs * pacing::usPerMs);
}

}  // namespace
}  // namespace qx
