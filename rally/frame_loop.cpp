// The frame loop: one step of the ball, one key, the ball drawn at its depth, collisions, delay, erase.
#include "rally/frame_loop.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "core/flow.h"
#include "core/game.h"
#include "court/paddles.h"
#include "input/paddle_keys.h"
#include "platform/rounding.h"
#include "rally/collisions.h"

namespace qx {

namespace {

// The screen point at which the court's centre is shown.
constexpr float screenCentreX = 159;
constexpr float screenCentreY = 99;

// Depths per slot: a slot spans twelve hundredths of depth.
constexpr int depthsPerSlot = 12;
constexpr int nearestSlot = 8;
constexpr int farthestSlot = 1;

// The sprite of each depth slot (index 0 unused). Sprites 0 to 5 are the discs
// of slots 6 down to 1; the two largest, 6 and 7, serve slots 7 and 8.
constexpr std::array<int, 9> ballSpriteOfSlot = {0, 5, 4, 3, 2, 1, 0, 6, 7};

std::size_t slotIndex(int slot) { return static_cast<std::size_t>(std::clamp(slot, farthestSlot, nearestSlot)); }

void moveBall(GameState& state) {
  state.ballX = state.ballX + state.ballVelX;
  state.ballY = state.ballY + state.ballVelY;
  state.ballZ = state.ballZ + state.ballVelZ;
}

// At most one key a frame goes to the paddles; Esc does not come back.
void takeOneKey(Game& game) {
  game.state.lastKey = game.platform.pollKey();
  if (!game.state.lastKey.empty()) handlePaddleKey(game, game.state.lastKey);
}

}  // namespace

int depthSlotFor(float ballZ) {
  const int slot = divTrunc(roundHalfAway(ballZ), depthsPerSlot);
  // Depths 108 to 119 give slot 9, drawn as the nearest slot. Play keeps the
  // ball at odd depths 13 to 97, so nothing outside slots 1 to 9 arises; such
  // depths are held to slots 1 to 8 anyway, so no table is read outside.
  return std::clamp(slot, farthestSlot, nearestSlot);
}

int ballSpriteFor(int slot) { return ballSpriteOfSlot[slotIndex(slot)]; }

ScreenPoint ballPlace(const GameState& state, int slot) {
  const float halfWidth = state.ballHalfWidth[slotIndex(slot)];
  const float halfHeight = state.ballHalfHeight[slotIndex(slot)];
  const float divisor = state.perspectiveDivisor;
  // The order of the operations is part of the picture: single precision,
  // product before quotient, the sums grouped as written.
  const float x = (screenCentreX - halfWidth) + (state.ballX * state.ballZ) / divisor;
  const float y = ((state.ballY * state.ballZ) / divisor - halfHeight) + screenCentreY;
  return {roundHalfAway(x), roundHalfAway(y)};
}

void putBallInSlot(Game& game, int slot) {
  const ScreenPoint place = ballPlace(game.state, slot);
  game.platform.putSprite(place.x, place.y, game.sprites[ballSpriteFor(slot)]);
}

void putBall(Game& game) { putBallInSlot(game, roundHalfAway(game.state.depthSlot)); }

int delayTurnsFor(float delayCount) {
  // The delay counts 1, 2, ... for as long as the count is not above delayCount.
  int turns = 0;
  while (static_cast<float>(turns + 1) <= delayCount) ++turns;
  return turns;
}

void frameDelay(Game& game) {
  game.platform.checkPoint();
  game.platform.frameDelay(delayTurnsFor(game.state.delayCount));
}

void runFrameLoop(Game& game) {
  GameState& state = game.state;
  for (;;) {
    // Whose turn it is, for a host that takes a player's own pad only in that player's turn.
    KeyWait play = KeyWait::onePlayer;
    if (state.playerCount == 2) play = movingPlayer(state) == 2 ? KeyWait::twoPlayersSecond : KeyWait::twoPlayersFirst;
    game.platform.setKeyWait(play);
    game.platform.frameBegins();
    game.platform.checkPoint();
    moveBall(state);
    game.platform.checkPoint();
    takeOneKey(game);
    game.platform.checkPoint();
    drawTurnArrows(game);
    game.platform.checkPoint();
    state.depthSlot = static_cast<float>(depthSlotFor(state.ballZ));
    game.platform.checkPoint();
    putBall(game);
    // What a person sees of the frame: the ball and the arrows drawn.
    game.platform.showPicture();
    game.platform.checkPoint();
    drawTurnArrows(game);
    game.platform.checkPoint();
    const CollisionOutcome outcome = resolveCollisions(game);
    // After a miss or the close of a match the ball is already gone and no delay is spent.
    if (outcome == CollisionOutcome::ballServed) enterFlowPoint(FlowPoint::startRally);
    if (outcome == CollisionOutcome::newMatch) enterFlowPoint(FlowPoint::startGame);
    frameDelay(game);
    game.platform.checkPoint();
    putBall(game);
  }
}

}  // namespace qx
