// A missed ball: the miss tones, the point, the pause and the new serve.
#pragma once

namespace qx {

struct Game;

void playOutMiss(Game& game);
void scoreMiss(Game& game);
void serveBall(Game& game);

}  // namespace qx
