// The players' paddles and the arrows that follow the ball in the active player's colour.
#pragma once

namespace qx {

struct Game;

// Draw (or, called again, erase) player's paddle at its position.
void drawPaddle(Game& game, int player);
// Draw (or, called again, erase) the two turn arrows.
void drawTurnArrows(Game& game);

}  // namespace qx
