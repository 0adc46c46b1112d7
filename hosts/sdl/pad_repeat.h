// Game controllers as keys: each of the first two steers one player, with a key's repeat.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qx::sdl {

enum class PadDirection { left = 0, right = 1, up = 2, down = 3 };

// A held direction gives one keystroke at once, then after the delay one
// every interval, as a key's repeat does.
inline constexpr std::int64_t padRepeatDelayUs = 500'000;
inline constexpr std::int64_t padRepeatIntervalUs = 33'333;  // about 30 a second

// The paddle key of a player's direction, from the players' key tables.
std::string padKey(int player, PadDirection direction);

class PadRepeat {
 public:
  static constexpr int players = 2;

  // A direction of a player is now held or released; a new hold gives its key.
  void set(int player, PadDirection direction, bool held, std::int64_t nowUs, std::vector<std::string>& keys);
  // Release everything of a player (its controller went away).
  void releaseAll(int player);
  // The repeats due by nowUs.
  void due(std::int64_t nowUs, std::vector<std::string>& keys);
  // When the next repeat falls due, or -1 when nothing is held.
  std::int64_t nextDueUs() const;
  bool held(int player, PadDirection direction) const {
    return state_[static_cast<std::size_t>(player - 1)][static_cast<std::size_t>(direction)].held;
  }

 private:
  struct Hold {
    bool held = false;
    std::int64_t nextUs = 0;
  };
  std::array<std::array<Hold, 4>, players> state_{};
};

}  // namespace qx::sdl
