// Game controllers as keys: each of the first two steers one player with its paddle keys.
#pragma once

#include <string>

namespace qx::sdl {

enum class PadDirection { left = 0, right = 1, up = 2, down = 3 };

inline constexpr int padPlayers = 2;

// The paddle key of a player's direction, from the players' key tables. A
// held direction repeats it by the held-key rule (platform/key_repeat.h).
std::string padKey(int player, PadDirection direction);

}  // namespace qx::sdl
