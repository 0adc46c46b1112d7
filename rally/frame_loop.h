// The endless loop of frames: move, poll, arrows, ball, collisions, delay, erase.
#pragma once

namespace qx {

struct Game;
struct GameState;

[[noreturn]] void runFrameLoop(Game& game);
// Put the ball sprite of its depth slot at its projected place (exclusive OR).
void putBall(Game& game);
// The frame's delay of delayCount turns.
void frameDelay(Game& game);

// The top-left pixel at which a sprite is put.
struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// Where the ball sprite of depth slot slot goes for the ball's position now.
ScreenPoint ballPlace(const GameState& state, int slot);
// Put the ball sprite of depth slot slot at its projected place (exclusive OR).
void putBallInSlot(Game& game, int slot);
// The depth slot, 1 to 8, of a ball at depth ballZ.
int depthSlotFor(float ballZ);
// The sprite that draws the ball in depth slot slot.
int ballSpriteFor(int slot);
// How many empty turns a frame delay of delayCount makes.
int delayTurnsFor(float delayCount);

}  // namespace qx
