// The shown colours and the soft flashes.
#include "platform/services/shown_colours.h"

#include <cstddef>

namespace qx {

// Builds the table from pixel values to colours, and remaps a flash's pixels to values 4 to 19,
// whose entries here are per-channel averages rounded up. A flash is blended against the last
// picture shown without one, so while the softening is on steady pictures must pass through show
// too.
std::array<Rgb, 256> shownColours(bool distinct) {
  const std::array<Rgb, 4>& colours = distinct ? distinctPalette : palette;
  std::array<Rgb, 256> shown{};
  for (std::size_t value = 0; value < shown.size(); ++value) shown[value] = colours[value & 3];
  const auto half = [](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>((a + b + 1) / 2); };
  for (int before = 0; before < 4; ++before) {
    for (int lit = 0; lit < 4; ++lit) {
      const Rgb& a = colours[static_cast<std::size_t>(before)];
      const Rgb& b = colours[static_cast<std::size_t>(lit)];
      shown[halfWay(before, lit)] = {half(a.red, b.red), half(a.green, b.green), half(a.blue, b.blue)};
    }
  }
  return shown;
}

const Pixels* SoftFlashes::show(const Pixels& picture, bool flash, std::int64_t nowUs) {
  if (!on_) return &picture;
  if (!flash) {
    steady_ = picture;
    return &picture;
  }
  // A refused flash leaves lastFlashUs_ alone, so the wait runs from the last flash shown.
  if (nowUs - lastFlashUs_ < fewestUsBetween) return nullptr;
  lastFlashUs_ = nowUs;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    const std::uint8_t before = steady_[i] & 3;
    const std::uint8_t lit = picture[i] & 3;
    soft_[i] = before == lit ? lit : halfWay(before, lit);
  }
  return &soft_;
}

}  // namespace qx
