// The controllers' keys and their repeat.
#include "hosts/sdl/pad_repeat.h"

#include "input/paddle_keys.h"

namespace qx::sdl {

std::string padKey(int player, PadDirection direction) {
  // The first key of each move: left, right, up, down.
  const std::string_view table = player == 2 ? player2Keys : player1Keys;
  return std::string(1, table[2 * static_cast<std::size_t>(direction)]);
}

void PadRepeat::set(int player, PadDirection direction, bool held, std::int64_t nowUs, std::vector<std::string>& keys) {
  if (player < 1 || player > players) return;
  Hold& hold = state_[static_cast<std::size_t>(player - 1)][static_cast<std::size_t>(direction)];
  if (held == hold.held) return;
  hold.held = held;
  if (held) {
    keys.push_back(padKey(player, direction));
    hold.nextUs = nowUs + padRepeatDelayUs;
  }
}

void PadRepeat::releaseAll(int player) {
  if (player < 1 || player > players) return;
  for (Hold& hold : state_[static_cast<std::size_t>(player - 1)]) hold.held = false;
}

void PadRepeat::due(std::int64_t nowUs, std::vector<std::string>& keys) {
  for (int p = 0; p < players; ++p) {
    for (int d = 0; d < 4; ++d) {
      Hold& hold = state_[static_cast<std::size_t>(p)][static_cast<std::size_t>(d)];
      if (!hold.held || nowUs < hold.nextUs) continue;
      keys.push_back(padKey(p + 1, static_cast<PadDirection>(d)));
      hold.nextUs += padRepeatIntervalUs;
      // After a long stall, go on from now instead of catching up.
      if (hold.nextUs <= nowUs) hold.nextUs = nowUs + padRepeatIntervalUs;
    }
  }
}

std::int64_t PadRepeat::nextDueUs() const {
  std::int64_t next = -1;
  for (const auto& player : state_) {
    for (const Hold& hold : player) {
      if (hold.held && (next < 0 || hold.nextUs < next)) next = hold.nextUs;
    }
  }
  return next;
}

}  // namespace qx::sdl
