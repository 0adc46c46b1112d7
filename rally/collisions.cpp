// The collision step: the four walls, the active paddle, the back wall, a miss and the close of a match.
#include "rally/collisions.h"

#include <algorithm>
#include <cstddef>

#include "core/game.h"
#include "court/court.h"
#include "input/options.h"
#include "platform/rounding.h"
#include "rally/serve.h"

namespace qx {

namespace {

// The paddle plane lies this far in front of the screen plane.
constexpr float paddlePlaneOffset = 5;
// The window around the paddle's centre in which the ball is returned, bounds excluded.
constexpr float paddleReachX = 27;
constexpr float paddleReachY = 16;

// The return tones: a low note, then one an octave above.
constexpr int returnToneHz = 440;
constexpr float returnToneTicks = 1;
constexpr int returnEchoHz = 880;
constexpr float returnEchoTicks = 0.5F;

bool ballOnActivePaddle(const GameState& state) {
  const bool second = state.activePlayer == 2;
  const float paddleX = second ? state.paddle2X : state.paddle1X;
  const float paddleY = second ? state.paddle2Y : state.paddle1Y;
  return state.ballZ == state.perspectiveDivisor - paddlePlaneOffset && paddleX - paddleReachX < state.ballX &&
         state.ballX < paddleX + paddleReachX && paddleY - paddleReachY < state.ballY &&
         state.ballY < paddleY + paddleReachY;
}

void returnBall(Game& game) {
  game.state.ballVelZ = -game.state.ballVelZ;
  game.platform.playTone(returnToneHz, returnToneTicks);
  game.platform.playTone(returnEchoHz, returnEchoTicks);
  game.state.activePlayer = game.state.activePlayer + 1;
  randomizeReturn(game);
}

// Speed prompt only, then a new match.
void closeMatch(Game& game) {
  game.state.matchOver = false;
  game.state.optionsSpeedOnly = true;
  runOptions(game);
  game.state.optionsSpeedOnly = false;
}

}  // namespace

float returnStep(float draw) { return intFloor(draw * 11.0F + 1.0F) - 5.0F; }

void randomizeReturn(Game& game) {
  game.state.ballVelX = returnStep(game.platform.random());
  game.state.ballVelY = returnStep(game.platform.random());
}

CollisionOutcome resolveCollisions(Game& game) {
  GameState& s = game.state;
  // The frame loop keeps the slot within 1 to 8; held there so the tables are never read outside.
  const auto slot = static_cast<std::size_t>(std::clamp(roundHalfAway(s.depthSlot), 1, 8));
  const float halfWidth = s.ballHalfWidth[slot];
  const float halfHeight = s.ballHalfHeight[slot];

  // A wall bounces the ball only while it moves toward it: one flash an approach.
  game.platform.checkPoint();
  if (s.ballX + halfWidth > s.courtRight && s.ballVelX > 0) {
    flashRightWall(game);
    s.ballVelX = -s.ballVelX;
  }
  game.platform.checkPoint();
  if (s.ballX - halfWidth < s.courtLeft && s.ballVelX < 0) {
    flashLeftWall(game);
    s.ballVelX = -s.ballVelX;
  }
  game.platform.checkPoint();
  if (s.ballY + halfHeight > s.courtBottom && s.ballVelY > 0) {
    flashFloor(game);
    s.ballVelY = -s.ballVelY;
  }
  game.platform.checkPoint();
  if (s.ballY - halfHeight < s.courtTop && s.ballVelY < 0) {
    flashCeiling(game);
    s.ballVelY = -s.ballVelY;
  }

  game.platform.checkPoint();
  if (ballOnActivePaddle(s)) {
    returnBall(game);
  } else {
    game.platform.checkPoint();
    if (s.ballZ < s.backWallZ) {
      flashBackWall(game);
      s.ballVelZ = -s.ballVelZ;
    }
    game.platform.checkPoint();
    if (s.ballZ > s.perspectiveDivisor - paddlePlaneOffset) {
      playOutMiss(game);
      return CollisionOutcome::ballServed;
    }
    game.platform.checkPoint();
    if (s.matchOver) {
      closeMatch(game);
      return CollisionOutcome::newMatch;
    }
  }

  game.platform.checkPoint();
  if (s.activePlayer > 2) s.activePlayer = 1;
  game.platform.checkPoint();
  // Only a two-player game passes the turn. The players question keeps a
  // refused digit when F1 comes while it is asked again, so a count of 3 can
  // reach play: such a game scores and draws as one player, and plays as one.
  if (s.playerCount != 2 && s.activePlayer == 2) s.activePlayer = 1;
  return CollisionOutcome::continuePlay;
}

}  // namespace qx
