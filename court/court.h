// The perspective court, its geometry and the five wall flashes.
#pragma once

namespace qx {

struct Game;

// Set every court field of the game state, then draw the court in colour 3.
void drawCourt(Game& game);

// Light a wall's flash line, clear it, sound the bounce tone.
void flashRightWall(Game& game);
void flashLeftWall(Game& game);
void flashCeiling(Game& game);
void flashFloor(Game& game);
// All four lines lit, all four cleared, one tone.
void flashBackWall(Game& game);

}  // namespace qx
