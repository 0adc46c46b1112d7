// quorvix-icon: the desktop icon, the court with the game's own ball and paddle sprites, as a 64 x 64 PNG
// (or enlarged by a whole SCALE, each pixel a square, for the page's app icons), or at any SIZE from
// 16 to 63 (each pixel the mean of the drawn pixels it covers) or a multiple of 64 up to 1024.
//
// usage: quorvix-icon OUT.png [SCALE]
//        quorvix-icon --size SIZE OUT.png
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "court/sprites.h"
#include "tools/arrconv/arr_format.h"

namespace {

constexpr int iconSize = 64;
constexpr int nearestBall = 7;
constexpr int playerOnePaddle = 8;

// The words of sprite number within the stream. The arrays of sprites 0 to 11
// are their rows rounded up to whole words plus one word, which is all the walk needs.
qx::SpriteView spriteInStream(int number) {
  const auto& stream = qx::spriteData();
  std::size_t at = 0;
  for (int skipped = 0; skipped < number; ++skipped) {
    const std::size_t widthBits = stream[at];
    const std::size_t height = stream[at + 1];
    at += (widthBits + 7) / 8 * height / 2 + 3;
  }
  return qx::SpriteView(stream).subspan(at);
}

class Icon {
 public:
  Icon() : picture_{iconSize, iconSize, std::vector<std::uint8_t>(iconSize * iconSize, 0)} {}

  void line(int x1, int y1, int x2, int y2, std::uint8_t colour) {
    const int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    for (int i = 0; i <= steps; ++i) {
      set(x1 + (x2 - x1) * i / std::max(steps, 1), y1 + (y2 - y1) * i / std::max(steps, 1), colour);
    }
  }

  // The sprite over the picture; its colour 0 leaves the picture as it is.
  void put(int left, int top, qx::SpriteView sprite) {
    const int widthPixels = sprite[0] / 2;
    const int height = sprite[1];
    const std::size_t rowBytes = (static_cast<std::size_t>(sprite[0]) + 7) / 8;
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < widthPixels; ++column) {
        const std::uint8_t byte =
            qx::spriteRowByte(sprite, static_cast<std::size_t>(row) * rowBytes + static_cast<std::size_t>(column / 4));
        const int colour = (byte >> (6 - 2 * (column % 4))) & 3;
        if (colour != 0) set(left + column, top + row, static_cast<std::uint8_t>(colour));
      }
    }
  }

  const qx::arr::Picture& picture() const { return picture_; }

 private:
  void set(int x, int y, std::uint8_t colour) {
    if (x >= 0 && y >= 0 && x < iconSize && y < iconSize)
      picture_.colours[static_cast<std::size_t>(y * iconSize + x)] = colour;
  }

  qx::arr::Picture picture_;
};

// The drawn icon at size x size, each pixel the area-weighted mean of the drawn pixels it covers.
std::vector<std::uint8_t> shrunk(const qx::arr::Picture& drawn, int size) {
  const std::vector<std::uint8_t> rgb = qx::arr::rgbFromPicture(drawn);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size * size * 3));
  // In units of 1/size of a drawn pixel: output pixel i covers [i * iconSize, (i + 1) * iconSize).
  const auto overlap = [size](int outPixel, int in) {
    return std::max(0, std::min((outPixel + 1) * iconSize, (in + 1) * size) - std::max(outPixel * iconSize, in * size));
  };
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      for (int channel = 0; channel < 3; ++channel) {
        long sum = 0;
        for (int inY = y * iconSize / size; inY <= std::min(iconSize - 1, ((y + 1) * iconSize - 1) / size); ++inY) {
          for (int inX = x * iconSize / size; inX <= std::min(iconSize - 1, ((x + 1) * iconSize - 1) / size); ++inX) {
            sum += static_cast<long>(overlap(y, inY)) * overlap(x, inX) *
                   rgb[static_cast<std::size_t>((inY * iconSize + inX) * 3 + channel)];
          }
        }
        const long area = static_cast<long>(iconSize) * iconSize;
        out[static_cast<std::size_t>((y * size + x) * 3 + channel)] =
            static_cast<std::uint8_t>((sum + area / 2) / area);
      }
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const bool sized = argc == 4 && std::string_view(argv[1]) == "--size";
  const int size = sized ? std::atoi(argv[2]) : 0;
  const char* outPath = sized ? argv[3] : argv[1];
  int scale = !sized && argc == 3 ? std::atoi(argv[2]) : 1;
  if (sized && size % iconSize == 0) scale = size / iconSize;
  const bool goodSize = size >= 16 && (size < iconSize || (size % iconSize == 0 && size <= 16 * iconSize));
  if ((sized && !goodSize) || (!sized && (argc < 2 || argc > 3)) || scale < 1 || scale > 16) {
    std::fputs(
        "usage: quorvix-icon OUT.png [SCALE 1-16]\n       quorvix-icon --size SIZE OUT.png (16-63, 64, 128 ... 1024)\n",
        stderr);
    return 2;
  }
  constexpr std::uint8_t cyan = 1;
  constexpr int edge = iconSize - 1;
  constexpr int backNear = 22;
  constexpr int backFar = edge - backNear;
  Icon icon;
  icon.line(0, 0, edge, 0, cyan);
  icon.line(edge, 0, edge, edge, cyan);
  icon.line(edge, edge, 0, edge, cyan);
  icon.line(0, edge, 0, 0, cyan);
  icon.line(backNear, backNear, backFar, backNear, cyan);
  icon.line(backFar, backNear, backFar, backFar, cyan);
  icon.line(backFar, backFar, backNear, backFar, cyan);
  icon.line(backNear, backFar, backNear, backNear, cyan);
  icon.line(0, 0, backNear, backNear, cyan);
  icon.line(edge, 0, backFar, backNear, cyan);
  icon.line(0, edge, backNear, backFar, cyan);
  icon.line(edge, edge, backFar, backFar, cyan);
  icon.put(24, 14, spriteInStream(nearestBall));
  icon.put(5, 45, spriteInStream(playerOnePaddle));
  const qx::arr::Picture& drawn = icon.picture();
  if (sized && size < iconSize) {
    try {
      qx::arr::writeRgbPng(outPath, shrunk(drawn, size), size, size);
    } catch (const qx::arr::FormatError& error) {
      std::fprintf(stderr, "quorvix-icon: %s\n", error.what());
      return 1;
    }
    return 0;
  }
  qx::arr::Picture picture{iconSize * scale, iconSize * scale,
                           std::vector<std::uint8_t>(static_cast<std::size_t>(iconSize * scale * iconSize * scale))};
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      picture.colours[static_cast<std::size_t>(y * picture.width + x)] =
          drawn.colours[static_cast<std::size_t>(y / scale * iconSize + x / scale)];
    }
  }
  try {
    qx::arr::writePng(outPath, picture);
  } catch (const qx::arr::FormatError& error) {
    std::fprintf(stderr, "quorvix-icon: %s\n", error.what());
    return 1;
  }
  return 0;
}
