// The endless loop of frames: move, poll, arrows, ball, collisions, delay, erase.
#pragma once

namespace qx {

struct Game;

[[noreturn]] void runFrameLoop(Game& game);
// Put the ball sprite of its depth slot at its projected place (exclusive OR).
void putBall(Game& game);
// The frame's delay of delayCount turns.
void frameDelay(Game& game);

}  // namespace qx
