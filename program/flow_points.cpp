// Start-up and the flow points.
#include "program/flow_points.h"

#include "core/flow.h"
#include "core/game.h"
#include "court/court.h"
#include "court/paddles.h"
#include "court/sprites.h"
#include "frontend/menu.h"
#include "frontend/title.h"
#include "input/options.h"
#include "platform/rounding.h"
#include "rally/frame_loop.h"
#include "rally/scores.h"

namespace qx {

namespace {

// The first ball of the first game.
constexpr float firstBallX = 11;
constexpr float firstBallY = 10;
constexpr float rallyStartZ = 95;

// Player 1's label at the top left, player 2's at the top right.
constexpr int label1X = 21;
constexpr int label2X = 249;
constexpr int labelY = 0;
constexpr int label1Sprite = 10;
constexpr int label2Sprite = 11;

// One of -5 to 5, 0 included.
float firstBallStep(Game& game) { return intFloor(game.platform.random() * 11 + 1) - 6; }

// From the check point before sprites 10 to 15 load until they are loaded, an
// F1 (which now restarts play) waits, so that play never starts with a sprite
// missing; it acts at the check point after the load.
void loadPlaySprites(Game& game) {
  game.platform.holdEvents();
  struct Release {
    Platform& platform;
    ~Release() { platform.releaseEvents(); }
  } release{game.platform};
  game.platform.checkPoint();
  loadSpriteSet(game, 10, 15);
}

}  // namespace

void startUp(Game& game) {
  Platform& platform = game.platform;
  setStartUpValues(game.state);
  armEventKeys(game);
  loadSpriteSet(game, 0, 9);
  platform.checkPoint();
  platform.setGraphicsMode();
  showTitle(game);
  runOptions(game);
  game.state.optionsSpeedOnly = false;
  loadPlaySprites(game);
  game.state.ballX = firstBallX;
  game.state.ballY = firstBallY;
  platform.checkPoint();
}

void armEventKeys(Game& game) {
  game.platform.armEventKey(EventKey::f1, [&game] { runOptions(game); });
  game.platform.armEventKey(EventKey::f8, [&game] { endProgram(game); });
}

void startGame(Game& game) {
  game.platform.checkPoint();
  game.platform.clearScreen();
  game.state.score1 = 0;
  game.state.score2 = 0;
  setUpPlayScreen(game);
}

void setUpPlayScreen(Game& game) {
  Platform& platform = game.platform;
  GameState& state = game.state;
  platform.checkPoint();
  const TimeOfDay now = platform.timeOfDay();
  platform.seedRandom(60 * now.minutes + now.seconds);
  state.ballVelX = firstBallStep(game);
  state.ballVelY = firstBallStep(game);
  state.ballVelZ = -2;
  platform.checkPoint();
  platform.putSprite(label1X, labelY, game.sprites[label1Sprite]);
  if (state.playerCount == 2) platform.putSprite(label2X, labelY, game.sprites[label2Sprite]);
  platform.checkPoint();
  drawCourt(game);
  platform.checkPoint();
  showScores(game);
  startRally(game);
}

void startRally(Game& game) {
  game.platform.checkPoint();
  drawPaddle(game, 1);
  if (game.state.playerCount == 2) drawPaddle(game, 2);
  game.platform.checkPoint();
  game.state.ballZ = rallyStartZ;
  runFrameLoop(game);
}

void resetToMenu(Game& game) {
  game.platform.clearScreen();
  runMenu(game);
  runOptions(game);
  // The options restart play themselves when the reset question is asked.
  enterFlowPoint(FlowPoint::startGame);
}

void endProgram(Game& game) { game.platform.leaveProgram(); }

}  // namespace qx
