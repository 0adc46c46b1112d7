// The scores under the labels and the end of a two-player match.
#pragma once

namespace qx {

struct Game;

void showScores(Game& game);
void announceWinner(Game& game, int player);

}  // namespace qx
