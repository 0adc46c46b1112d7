// The paddle keys of the two players, and Esc during play.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qx {

struct Game;
struct GameState;

// Each player's keys. A key's position selects the move: two keys (both cases)
// for each of left, right, up and down, in that order. Player 2's down key is
// the comma alone; the shifted comma is not in the table.
inline constexpr std::string_view player1Keys = "aAdDwWxX";
inline constexpr std::string_view player2Keys = "jJlLiI,";

// A paddle's moves, in the order of the tables.
enum class PaddleMove { left = 0, right = 1, up = 2, down = 3 };

// The key that a controller or an on-screen pad gives for a player's move: the first of the move's keys.
inline std::string paddleMoveKey(int player, PaddleMove move) {
  const std::string_view table = player == 2 ? player2Keys : player1Keys;
  return std::string(1, table[2 * static_cast<std::size_t>(move)]);
}

// The player whose keys move a paddle now: the active player in a two-player
// game, else player 1 (even in the first frame after a switch from two
// players, while the turn is still 2 until the collision step).
int movingPlayer(const GameState& state);

// Move the active player's paddle for key (player 1's in a one-player game),
// or leave play for the menu on Esc.
void handlePaddleKey(Game& game, const std::string& key);

}  // namespace qx
