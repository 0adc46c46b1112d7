// A missed ball: the falling tones, the point, the pause, and a new ball served at a random place.
#include "rally/serve.h"

#include "core/game.h"
#include "court/paddles.h"
#include "platform/pacing.h"
#include "platform/rounding.h"
#include "rally/frame_loop.h"
#include "rally/scores.h"

namespace qx {

namespace {

// Two falling tones for a miss.
constexpr int missToneHz = 220;
constexpr int missEchoHz = 110;
constexpr float missToneTicks = 2;

// A miss is always found at depth 97, drawn in the nearest slot.
constexpr int missedBallSlot = 8;

// Where the paddles wait for a new ball.
constexpr float paddle1HomeX = -75;
constexpr float paddle2HomeX = 75;
constexpr float paddleHomeY = 0;

// A serve step, drawn again until it is not 0.
float drawServeStep(Game& game) {
  float step = 0;
  while (step == 0) step = serveStep(game.platform.random());
  return step;
}

}  // namespace

float servePosition(float draw, float offset) { return intFloor(draw * 2.0F * offset + 1.0F) - offset; }

float serveStep(float draw) { return intFloor(draw * 11.0F + 1.0F) - 6.0F; }

void playOutMiss(Game& game) {
  game.platform.checkPoint();
  game.platform.playTone(missToneHz, missToneTicks);
  game.platform.playTone(missEchoHz, missToneTicks);
  game.platform.checkPoint();
  scoreMiss(game);
  game.platform.checkPoint();
  game.platform.pause(pacing::missPauseTurns);
  game.platform.checkPoint();
  // The missed ball was coming back; the new one flies away.
  game.state.ballVelZ = -game.state.ballVelZ;
  game.platform.checkPoint();
  serveBall(game);
}

void scoreMiss(Game& game) {
  GameState& s = game.state;
  game.platform.checkPoint();
  if (s.playerCount == 2) {
    // The player who missed gives the point to the other.
    if (s.activePlayer == 1) {
      s.score2 = s.score2 + 1;
    } else {
      s.score1 = s.score1 + 1;
    }
  } else {
    // Alone, every miss counts against player 1.
    s.score1 = s.score1 + 1;
  }
  game.platform.checkPoint();
  showScores(game);
}

void serveBall(Game& game) {
  GameState& s = game.state;
  game.platform.checkPoint();
  putBallInSlot(game, missedBallSlot);
  game.platform.checkPoint();
  drawPaddle(game, 1);
  game.platform.checkPoint();
  if (s.playerCount == 2) drawPaddle(game, 2);
  game.platform.checkPoint();
  // Both go home in either mode; startRally draws them again.
  s.paddle1X = paddle1HomeX;
  s.paddle1Y = paddleHomeY;
  s.paddle2X = paddle2HomeX;
  s.paddle2Y = paddleHomeY;
  // The draws come in this order: x, y, then as many as each step needs.
  game.platform.checkPoint();
  s.ballX = servePosition(game.platform.random(), s.courtOffsetRight);
  game.platform.checkPoint();
  s.ballY = servePosition(game.platform.random(), s.courtOffsetBottom);
  game.platform.checkPoint();
  s.ballVelX = drawServeStep(game);
  game.platform.checkPoint();
  s.ballVelY = drawServeStep(game);
}

}  // namespace qx
