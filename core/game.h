// The running game: its one state record, its sprites and title buffer, and the platform it runs on.
#pragma once

#include <array>
#include <cstdint>

#include "core/game_state.h"
#include "core/sprite_set.h"
#include "platform/platform.h"

namespace qx {

inline constexpr std::size_t titleBufferBytes = 6002;

struct Game {
  explicit Game(Platform& machine) : platform(machine) {}
  Platform& platform;
  GameState state;
  SpriteSet sprites;
  std::array<std::uint8_t, titleBufferBytes> titleBuffer{};
};

}  // namespace qx
