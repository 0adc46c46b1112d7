// The picture enlarged to its box on the processor, remaking only the rows that changed.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "hosts/sdl/layout.h"
#include "platform/palette.h"
#include "platform/screen.h"

namespace qx::sdl {

// The 320 x 200 picture in its box as 32-bit pixels (0x00RRGGBB): enlarged by
// whole factors with sharp pixels, then the last fraction to the box smoothed
// (none when the box is the whole factors' size, as for integer scaling).
// A row of the box is made again only when a screen row it is made of has
// changed, so a frame costs what it draws.
class PictureScaler {
 public:
  PictureScaler();
  // The box's size and the whole factors; everything is made again at the next scale.
  void setSize(int width, int height, Factors factors);
  int width() const { return width_; }
  int height() const { return height_; }
  // Everything is made again at the next scale.
  void forget() { known_ = false; }
  // The colour of each pixel value (platform/services/shown_colours.h); the game's palette until set.
  void setColours(const std::array<Rgb, 256>& colours);

  // Makes the box's rows that pixels changed since the last call; their
  // numbers, in order, are in changedRows() afterwards.
  void scale(const Pixels& pixels);
  const std::vector<int>& changedRows() const { return changedRows_; }
  // The box's pixels, width() to a row.
  const std::uint32_t* row(int y) const { return out_.data() + static_cast<std::size_t>(y) * width_; }

 private:
  // Where a pixel of the box takes its colours from: two screen columns (or
  // rows) and the weight of the second, 0 to 256.
  struct Tap {
    int first = 0;
    int second = 0;
    int weight = 0;
  };
  void makeSourceRow(const Pixels& pixels, int y);
  void makeRow(int y);

  int width_ = 0;
  int height_ = 0;
  std::vector<Tap> columns_;
  std::vector<Tap> rows_;
  // Each screen row smoothed across to the box's width, and the box itself.
  std::vector<std::uint32_t> across_;
  std::vector<std::uint32_t> out_;
  Pixels previous_{};
  bool known_ = false;
  std::vector<int> changedRows_;
  std::array<std::uint32_t, 256> colours_{};
};

}  // namespace qx::sdl
