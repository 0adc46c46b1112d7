// The paddle keys of the two players, and Esc during play.
#pragma once

#include <string>

namespace qx {

struct Game;

// Move the active player's paddle for key, or leave play for the menu on Esc.
void handlePaddleKey(Game& game, const std::string& key);

}  // namespace qx
