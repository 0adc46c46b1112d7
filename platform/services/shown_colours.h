// What a host shows for a picture's colour numbers: the palette the player
// chose, and the soft wall flashes for players who must avoid flashing.
#pragma once

#include <array>
#include <cstdint>

#include "platform/palette.h"
#include "platform/screen.h"

namespace qx {

// A shown picture's pixel is a colour number 0 to 3, or, in a soft flash, a
// pixel the flash changed: half-way from the colour it had (before) to the
// flash's (lit), numbered halfWay(before, lit). The game's colour of such a
// pixel is its number's last two bits: the flash's.
constexpr std::uint8_t halfWay(int before, int lit) { return static_cast<std::uint8_t>(4 + 4 * before + lit); }

// The colour of every pixel value, in the game's palette or the distinct one.
std::array<Rgb, 256> shownColours(bool distinct);

// The soft flashes: a wall flash is shown at half contrast against the
// picture it lights (the lit line half-way to white, the arrows it hides
// half-way to black), and a flash less than a third of a second after the
// last one shown is not shown at all, so that the picture changes as a
// whole at most three times a second. Off, every picture is shown as it is.
class SoftFlashes {
 public:
  void setOn(bool on) { on_ = on; }
  bool on() const { return on_; }
  // The picture to show for picture at program time nowUs; flash: whether
  // it is a wall flash. nullptr: nothing new to show (a flash too soon).
  const Pixels* show(const Pixels& picture, bool flash, std::int64_t nowUs);

  static constexpr std::int64_t fewestUsBetween = 1'000'000 / 3;

 private:
  bool on_ = false;
  Pixels steady_{};
  Pixels soft_{};
  std::int64_t lastFlashUs_ = -fewestUsBetween;
};

}  // namespace qx
