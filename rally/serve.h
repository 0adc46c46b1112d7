// A missed ball: the miss tones, the point, the pause and the new serve.
#pragma once

namespace qx {

struct Game;

void playOutMiss(Game& game);
void scoreMiss(Game& game);
void serveBall(Game& game);

// A serve coordinate for a random draw in [0, 1): a whole number from
// 1 - offset to offset.
float servePosition(float draw, float offset);
// A serve step for a random draw in [0, 1): -5 to 5; 0 means draw again.
float serveStep(float draw);

}  // namespace qx
