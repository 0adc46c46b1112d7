// The picture enlarged on the processor: sharp whole factors, the last fraction smoothed, changed rows only.
#include "hosts/sdl/picture_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/services/shown_colours.h"

namespace qx::sdl {

namespace {

std::uint32_t xrgb(const Rgb& c) {
  return (static_cast<std::uint32_t>(c.red) << 16) | (static_cast<std::uint32_t>(c.green) << 8) | c.blue;
}

// p and q mixed, q weighing weight / 256.
std::uint32_t mix(std::uint32_t p, std::uint32_t q, int weight) {
  const auto w = static_cast<std::uint32_t>(weight);
  // Red and blue share one multiplication: the weights add up to 256, so red's product just fits
  // in 32 bits, and the mask drops the fraction red leaves between the two. Fractions are cut, not
  // rounded: 255 and 0 at weight 64 give 191.
  const std::uint32_t redBlue = (((p & 0xFF00FFu) * (256 - w) + (q & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  const std::uint32_t green = (((p & 0x00FF00u) * (256 - w) + (q & 0x00FF00u) * w) >> 8) & 0x00FF00u;
  return redBlue | green;
}

}  // namespace

// Must run before scale, which makes nothing while rows_ is empty. Sizes and factors are raised to
// at least 1, so that the taps never divide by zero.
void PictureScaler::setSize(int width, int height, Factors factors) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  // The taps of a box side of size pixels over a screen side of screen pixels
  // enlarged factor times: linear smoothing of the enlarged picture, sampled
  // at the centres of the box's pixels.
  auto tapsOf = [](int size, int screen, int factor) {
    std::vector<Tap> taps(static_cast<std::size_t>(size));
    const int sharp = screen * factor;
    for (int i = 0; i < size; ++i) {
      // With 320 columns at factor 2 (640 sharp pixels) in a box 800 wide, i = 2 gives 1.5: sharp
      // pixels 1 and 2 at weight 128, which are screen columns 0 and 1 mixed half and half.
      const double at = (i + 0.5) * sharp / size - 0.5;
      const double below = std::floor(at);
      int first = static_cast<int>(below);
      int weight = static_cast<int>(std::lround((at - below) * 256));
      // The first centres can fall before the picture's first pixel (-0.1 for i = 0 above); they
      // take that pixel alone.
      if (first < 0) {
        first = 0;
        weight = 0;
      }
      int second = std::min(first + 1, sharp - 1);
      // Rounding can lift a fraction just under 1 to 256, which means the second pixel alone.
      if (weight >= 256) {
        first = second;
        weight = 0;
      }
      // From the enlarged picture's pixels to the screen's.
      Tap& tap = taps[static_cast<std::size_t>(i)];
      tap.first = std::min(first / factor, screen - 1);
      tap.second = std::min(second / factor, screen - 1);
      // Two sharp pixels out of one screen pixel need no mixing; this keeps the inside of enlarged
      // pixels sharp.
      tap.weight = tap.first == tap.second ? 0 : weight;
      // Otherwise scale would remake a row for a change in a screen row it does not use.
      if (tap.weight == 0) tap.second = tap.first;
    }
    return taps;
  };
  columns_ = tapsOf(width_, screenWidth, std::max(1, factors.x));
  rows_ = tapsOf(height_, screenHeight, std::max(1, factors.y));
  across_.assign(static_cast<std::size_t>(width_) * screenHeight, 0);
  out_.assign(static_cast<std::size_t>(width_) * height_, 0);
  known_ = false;
}

PictureScaler::PictureScaler() { setColours(shownColours(false)); }

void PictureScaler::setColours(const std::array<Rgb, 256>& colours) {
  for (std::size_t value = 0; value < colours.size(); ++value) colours_[value] = xrgb(colours[value]);
  // scale compares pixel values, which do not show that their colours changed.
  known_ = false;
}

void PictureScaler::makeSourceRow(const Pixels& pixels, int y) {
  const std::uint32_t* colours = colours_.data();
  const std::uint8_t* source = pixels.data() + static_cast<std::size_t>(y) * screenWidth;
  std::uint32_t* row = across_.data() + static_cast<std::size_t>(y) * width_;
  for (int x = 0; x < width_; ++x) {
    const Tap& tap = columns_[static_cast<std::size_t>(x)];
    const std::uint32_t first = colours[source[tap.first]];
    row[x] = tap.weight == 0 ? first : mix(first, colours[source[tap.second]], tap.weight);
  }
}

// Reads across_ for both of the tap's screen rows, so makeSourceRow must have brought them up to
// date first.
void PictureScaler::makeRow(int y) {
  const Tap& tap = rows_[static_cast<std::size_t>(y)];
  const std::uint32_t* first = across_.data() + static_cast<std::size_t>(tap.first) * width_;
  std::uint32_t* row = out_.data() + static_cast<std::size_t>(y) * width_;
  if (tap.weight == 0) {
    std::memcpy(row, first, static_cast<std::size_t>(width_) * sizeof(std::uint32_t));
    return;
  }
  const std::uint32_t* second = across_.data() + static_cast<std::size_t>(tap.second) * width_;
  for (int x = 0; x < width_; ++x) row[x] = mix(first[x], second[x], tap.weight);
}

void PictureScaler::scale(const Pixels& pixels) {
  changedRows_.clear();
  if (width_ <= 0 || height_ <= 0 || rows_.empty()) return;
  bool changed[screenHeight];
  for (int y = 0; y < screenHeight; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * screenWidth;
    // While known_ is false, previous_ is not looked at and every row counts as changed.
    changed[y] = !known_ || std::memcmp(pixels.data() + at, previous_.data() + at, screenWidth) != 0;
    if (changed[y]) makeSourceRow(pixels, y);
  }
  for (int y = 0; y < height_; ++y) {
    const Tap& tap = rows_[static_cast<std::size_t>(y)];
    if (!changed[tap.first] && !changed[tap.second]) continue;
    makeRow(y);
    changedRows_.push_back(y);
  }
  previous_ = pixels;
  known_ = true;
}

}  // namespace qx::sdl
