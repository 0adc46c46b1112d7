// The collision step of a frame: walls, paddle, back wall, miss and the close of a match.
#pragma once

namespace qx {

struct Game;

enum class CollisionOutcome { continuePlay = 0, ballServed = 1, newMatch = 2 };

CollisionOutcome resolveCollisions(Game& game);
// New sideways and vertical steps after a return, -4 to 6 each.
void randomizeReturn(Game& game);
// The sideways or vertical step of a returned ball for a random draw in [0, 1).
float returnStep(float draw);

}  // namespace qx
