// The collision step: wall bounces, the paddle window, the return, the back wall and the close of a match.
#include "rally/collisions.h"

#include <gtest/gtest.h>

#include "core/game.h"
#include "platform/random.h"
#include "rally/frame_loop.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_host.h"

namespace qx {
namespace {

// Runs the collision step on hand-placed balls and checks the outcome it returns, the steps, turn
// and flags it leaves in the state, and the tones the test host recorded. A shared fixture sets
// the court's size, the ball's half extents and the depths of the paddle plane and back wall, so
// the numbers in the tables can be worked out by hand. Tests place a ball, call the step directly
// without the frame loop, then read the results. As the fixture lives for a whole test,
// table-driven tests clear the tones before each case.
constexpr int bounceToneHz = 880;

class CollisionTest : public testing::Test {
 protected:
  CollisionTest() {
    GameState& s = game.state;
    setStartUpValues(s);
    s.optionsSpeedOnly = false;
    // Indexed by depth slot; entry 0 is never read, because the collision step holds the slot
    // within 1 to 8.
    s.ballHalfWidth = {0, 2, 4, 6, 7, 8, 10, 11, 12};
    s.ballHalfHeight = {0, 2, 4, 5, 7, 8, 9, 10, 11};
    // Puts the paddle plane at 100 - 5 = 95; a ball deeper than that, such as one at 97, is a
    // miss.
    s.perspectiveDivisor = 100;
    s.backWallZ = 15;
    s.courtLeft = -130;
    s.courtRight = 130;
    s.courtTop = -55;
    s.courtBottom = 55;
    // A prompt that waits for keys never given fails the test soon.
    host.limitUs = 60'000'000;
    platform.clearScreen();
  }

  // Sets the depth slot along with the position, since the collision step takes the ball's half
  // extents from the stored slot and does not work it out from ballZ.
  void placeBall(float x, float y, float z, float velX, float velY, float velZ) {
    GameState& s = game.state;
    s.ballX = x;
    s.ballY = y;
    s.ballZ = z;
    s.ballVelX = velX;
    s.ballVelY = velY;
    s.ballVelZ = velZ;
    s.depthSlot = static_cast<float>(depthSlotFor(z));
  }

  // A return sounds 440 Hz first; a wall sounds only its bounce tone.
  bool returned() const { return !host.tones.empty() && host.tones.front().frequencyHz == 440; }

  // The order of these three matters: members are built from top to bottom, the platform needs the
  // host and the game needs the platform.
  test::TestHost host;
  Platform platform{host};
  Game game{platform};
};

TEST_F(CollisionTest, AWallBouncesTheBallOnceItsEdgePassesTheWallWhileMovingTowardIt) {
  struct Case {
    const char* what;
    float x, y, z, velX, velY;
    float newVelX, newVelY;
  };
  // Depth 93 is slot 7 (half extents 11 and 10), depth 21 slot 1 (2 and 2).
  const Case cases[] = {
      {"right wall, 131 > 130", 120, 0, 93, 3, 1, -3, 1},
      {"right wall, 130 is not past it", 119, 0, 93, 3, 1, 3, 1},
      {"right wall, small ball", 129, 0, 21, 1, 1, -1, 1},
      {"right wall, small ball inside", 128, 0, 21, 1, 1, 1, 1},
      {"beyond the right wall but moving away", 125, 0, 93, -3, 1, -3, 1},
      {"left wall", -120, 0, 93, -3, 1, 3, 1},
      {"left wall, -130 is not past it", -119, 0, 93, -3, 1, -3, 1},
      {"floor, 56 > 55", 0, 46, 93, 1, 2, 1, -2},
      {"floor, 55 is not past it", 0, 45, 93, 1, 2, 1, 2},
      {"beyond the floor but moving away", 0, 50, 93, 1, -2, 1, -2},
      {"ceiling", 0, -46, 93, 1, -2, 1, 2},
      {"ceiling, -55 is not past it", 0, -45, 93, 1, -2, 1, -2},
      {"beyond the ceiling but moving away", 0, -50, 93, 1, 2, 1, 2},
      {"beyond the left wall but moving away", -125, 0, 93, 3, 1, 3, 1},
      {"at the wall without a sideways step", 125, 0, 93, 0, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.tones.clear();
    // Depths 93 and 21 lie between the back wall at 15 and the paddle plane at 95, so only the
    // side walls, floor and ceiling can act.
    placeBall(c.x, c.y, c.z, c.velX, c.velY, -2);

    EXPECT_EQ(resolveCollisions(game), CollisionOutcome::continuePlay);

    EXPECT_EQ(game.state.ballVelX, c.newVelX);
    EXPECT_EQ(game.state.ballVelY, c.newVelY);
    const bool bounced = c.newVelX != c.velX || c.newVelY != c.velY;
    // Asserted, not just expected, because the next check reads the first tone.
    ASSERT_EQ(host.tones.size(), bounced ? 1U : 0U);
    if (bounced) {
      EXPECT_EQ(host.tones[0].frequencyHz, bounceToneHz);
    }
  }
}

// The first frame moves the ball to x 121 at depth 79, slot 6, where 121 + 10 = 131 passes the
// wall and turns the step to -3. The other three frames move it away, to 118, 115 and 112.
TEST_F(CollisionTest, EachApproachToAWallGivesOneFlash) {
  placeBall(118, 0, 81, 3, 0, -2);
  for (int frame = 0; frame < 4; ++frame) {
    GameState& s = game.state;
    s.ballX += s.ballVelX;
    s.ballZ += s.ballVelZ;
    s.depthSlot = static_cast<float>(depthSlotFor(s.ballZ));
    resolveCollisions(game);
  }
  EXPECT_EQ(host.tones.size(), 1U);
  EXPECT_EQ(game.state.ballVelX, -3);
}

TEST_F(CollisionTest, ASideWallAndTheFloorInOneFrameGiveTwoFlashesOneAfterTheOther) {
  placeBall(120, 46, 93, 3, 2, -2);

  resolveCollisions(game);

  EXPECT_EQ(game.state.ballVelX, -3);
  EXPECT_EQ(game.state.ballVelY, -2);
  ASSERT_EQ(host.tones.size(), 2U);
  EXPECT_EQ(host.tones[0].frequencyHz, bounceToneHz);
  EXPECT_EQ(host.tones[1].frequencyHz, bounceToneHz);
  // The second flash may not begin before the first tone has ended.
  EXPECT_GE(host.tones[1].startUs, host.tones[0].startUs + host.tones[0].durationUs);
}

// A ball at 95 outside the window is neither returned nor missed: a miss needs a depth above 95,
// so play goes on with the ball still approaching.
TEST_F(CollisionTest, TheActivePaddleReturnsABallStrictlyInsideItsWindowAtThePaddlePlane) {
  struct Case {
    float x, y, z;
    bool returned;
  };
  // Player 1's paddle at (-75, 0): the window is -102 < x < -48, -16 < y < 16.
  const Case cases[] = {
      {-49, 0, 95, true},   {-101, 0, 95, true},  {-48, 0, 95, false},   {-102, 0, 95, false}, {-75, 15, 95, true},
      {-75, -15, 95, true}, {-75, 16, 95, false}, {-75, -16, 95, false}, {-75, 0, 93, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.z);
    host.tones.clear();
    // A return in an earlier case may have passed the turn, which would test the other paddle.
    game.state.activePlayer = 1;
    placeBall(c.x, c.y, c.z, 0, 0, 2);

    EXPECT_EQ(resolveCollisions(game), CollisionOutcome::continuePlay);

    EXPECT_EQ(returned(), c.returned);
    EXPECT_EQ(game.state.ballVelZ, c.returned ? -2 : 2);
  }
}

TEST_F(CollisionTest, OnlyThePaddleOfThePlayerWhoseTurnItIsIsTested) {
  game.state.activePlayer = 2;
  placeBall(-75, 0, 95, 0, 0, 2);  // in player 1's window, far from player 2's

  EXPECT_EQ(resolveCollisions(game), CollisionOutcome::continuePlay);

  EXPECT_FALSE(returned());
  EXPECT_EQ(game.state.ballVelZ, 2);
  // The turn can stay at 2 only in a two-player game; with another count the step sets it back to
  // 1.
  EXPECT_EQ(game.state.activePlayer, 2);
}

TEST_F(CollisionTest, AReturnSoundsTwoTonesAndPassesTheTurn) {
  struct Case {
    float players, activeBefore, activeAfter;
  };
  // A return adds 1 to the active player. From 2 that gives 3, which wraps to 1; with one player,
  // 1 becomes 2 and is put back to 1.
  const Case cases[] = {{2, 1, 2}, {2, 2, 1}, {1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.players << " players, player " << c.activeBefore);
    host.tones.clear();
    game.state.playerCount = c.players;
    game.state.activePlayer = c.activeBefore;
    const float paddleX = c.activeBefore == 2 ? game.state.paddle2X : game.state.paddle1X;
    placeBall(paddleX, 0, 95, 3, 3, 2);

    EXPECT_EQ(resolveCollisions(game), CollisionOutcome::continuePlay);

    EXPECT_EQ(game.state.activePlayer, c.activeAfter);
    EXPECT_EQ(game.state.ballVelZ, -2);
    ASSERT_EQ(host.tones.size(), 2U);
    EXPECT_EQ(host.tones[0].frequencyHz, 440);
    EXPECT_EQ(host.tones[0].durationTicks, 1);
    EXPECT_EQ(host.tones[1].frequencyHz, 880);
    EXPECT_EQ(host.tones[1].durationTicks, 0.5F);
  }
}

TEST_F(CollisionTest, AReturnDrawsNewStepsFromMinus4To6) {
  EXPECT_EQ(returnStep(0), -4);
  EXPECT_EQ(returnStep(1 - 1.0F / 16777216), 6);  // the largest draw below 1
  // 0.4 * 11 + 1 = 5.4, floored to 5, less 5 is 0: a return may leave the ball without a sideways
  // or vertical step, while a serve draws again.
  EXPECT_EQ(returnStep(0.4F), 0);

  platform.seedRandom(321);
  // A second generator with the same seed foretells the platform's draws, as long as both are
  // asked in the same order: sideways step first, then vertical.
  Random same;
  same.seed(321);
  placeBall(-75, 0, 95, 3, 3, 2);

  resolveCollisions(game);

  const float expectedX = returnStep(same.next());
  EXPECT_EQ(game.state.ballVelX, expectedX);
  EXPECT_EQ(game.state.ballVelY, returnStep(same.next()));
  EXPECT_EQ(platform.random(), same.next()) << "a return draws exactly two numbers";
}

TEST_F(CollisionTest, AReturnAtAWallKeepsTheWallsFlashButDrawsNewSteps) {
  // Moves the window to 83 < x < 137, so a ball at 120 is inside it while its edge, 120 + 11 =
  // 131, is past the right wall. The walls are tested first, then the return overwrites the
  // bounced step.
  game.state.paddle1X = 110;
  platform.seedRandom(7);
  Random same;
  same.seed(7);
  placeBall(120, 0, 95, 3, 0, 2);

  resolveCollisions(game);

  ASSERT_EQ(host.tones.size(), 3U);
  EXPECT_EQ(host.tones[0].frequencyHz, bounceToneHz);
  EXPECT_EQ(host.tones[1].frequencyHz, 440);
  EXPECT_EQ(game.state.ballVelX, returnStep(same.next()));
}

TEST_F(CollisionTest, TheBackWallBouncesTheBallAt13Not15) {
  struct Case {
    float z;
    float newVelZ;
  };
  // The test is strictly below 15, and the ball moves two depths a frame, so it turns at 13.
  const Case cases[] = {{15, -2}, {13, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    host.tones.clear();
    placeBall(0, 0, c.z, 0, 0, -2);

    EXPECT_EQ(resolveCollisions(game), CollisionOutcome::continuePlay);

    EXPECT_EQ(game.state.ballVelZ, c.newVelZ);
    EXPECT_EQ(host.tones.size(), c.newVelZ > 0 ? 1U : 0U);
  }
}

TEST_F(CollisionTest, OnlyATwoPlayerGamePassesTheTurn) {
  struct Case {
    float playerCount, activePlayerAfter;
  };
  // A count of 3 can reach play through the players question (a refused digit kept over F1).
  const Case cases[] = {{1, 1}, {2, 2}, {3, 1}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.playerCount << " players");
    game.state.playerCount = c.playerCount;
    game.state.activePlayer = 2;
    // In mid-court the ball touches nothing, which leaves only the turn rules at the end of the
    // step to act.
    placeBall(0, 0, 51, 1, 1, -2);

    EXPECT_EQ(resolveCollisions(game), CollisionOutcome::continuePlay);

    EXPECT_EQ(game.state.activePlayer, c.activePlayerAfter);
  }
}

TEST_F(CollisionTest, AWonMatchIsClosedWithTheSpeedPromptOnly) {
  game.state.matchOver = true;
  placeBall(0, 0, 51, 1, 1, -2);
  // The keys are queued beforehand because the step does not come back until the speed prompt is
  // answered.
  host.pressAt(1000, "3");
  host.pressAt(2000, "\r");

  EXPECT_EQ(resolveCollisions(game), CollisionOutcome::newMatch);

  EXPECT_FALSE(game.state.matchOver);
  EXPECT_FALSE(game.state.optionsSpeedOnly);
  EXPECT_EQ(game.state.delayCount, 36);
  EXPECT_EQ(test::textAt(platform.screen(), 12, 7, 24), "What game speed (0-15)? ");
  EXPECT_EQ(test::textAt(platform.screen(), 15, 9, 20), std::string(20, ' ')) << "no reset question";
}

// The match-over check sits in the branch taken when the paddle does not return the ball. A return
// skips it, and the flag stays set for a later frame to act on.
TEST_F(CollisionTest, AReturnPutsOffTheCloseOfAWonMatch) {
  game.state.matchOver = true;
  placeBall(-75, 0, 95, 0, 0, 2);

  EXPECT_EQ(resolveCollisions(game), CollisionOutcome::continuePlay);

  EXPECT_TRUE(returned());
  EXPECT_TRUE(game.state.matchOver);
}

}  // namespace
}  // namespace qx
