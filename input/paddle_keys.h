// The paddle keys of the two players, and Esc during play.
#pragma once

#include <string>
#include <string_view>

namespace qx {

struct Game;

// Each player's keys. A key's position selects the move: two keys (both cases)
// for each of left, right, up and down, in that order. Player 2's down key is
// the comma alone; the shifted comma is not in the table.
inline constexpr std::string_view player1Keys = "aAdDwWxX";
inline constexpr std::string_view player2Keys = "jJlLiI,";

// Move the active player's paddle for key (player 1's in a one-player game),
// or leave play for the menu on Esc.
void handlePaddleKey(Game& game, const std::string& key);

}  // namespace qx
