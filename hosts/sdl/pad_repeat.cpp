// The controllers' keys.
#include "hosts/sdl/pad_repeat.h"

#include "input/paddle_keys.h"

namespace qx::sdl {

std::string padKey(int player, PadDirection direction) {
  // The first key of each move: left, right, up, down.
  const std::string_view table = player == 2 ? player2Keys : player1Keys;
  return std::string(1, table[2 * static_cast<std::size_t>(direction)]);
}

}  // namespace qx::sdl
