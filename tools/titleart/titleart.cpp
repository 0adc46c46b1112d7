// titleart: draws the title picture (the court in perspective, a ball in flight, the name) as a PNG.
//
// usage: titleart OUT.png
//
// The picture is 320 x 70: the title shows it from pixel row 10, so it ends
// above the credit lines. On the screen a pixel is 1.2 times as tall as it is
// wide, which the discs allow for.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "tools/arrconv/arr_format.h"

namespace {

constexpr int pictureWidth = 320;
constexpr int pictureHeight = 70;
constexpr double pixelAspect = 1.2;

constexpr std::uint8_t black = 0;
constexpr std::uint8_t cyan = 1;
constexpr std::uint8_t magenta = 2;
constexpr std::uint8_t white = 3;

// Where the court's edges meet, behind its back wall.
constexpr double vanishX = 160;
constexpr double vanishY = 54;
// The back wall: the front outline scaled down about the vanishing point.
constexpr double backWallScale = 0.2;

// The name, one text row per cell row; "#" is a filled cell.
constexpr std::array<std::string_view, 12> nameArt = {
    "..######....###....###....######....#########...###....###..#######..###....###",
    ".########...###....###...########...##########..###....###..#######..###....###",
    "###....###..###....###..###....###..###....###..###....###....###.....###..###.",
    "###....###..###....###..###....###..###....###..###....###....###.....###..###.",
    "###....###..###....###..###....###..###....###..###....###....###......######..",
    "###....###..###....###..###....###..##########...###..###.....###.......####...",
    "###....###..###....###..###....###..#########....###..###.....###.......####...",
    "###.##.###..###....###..###....###..###..###......######......###......######..",
    "###..#####..###....###..###....###..###...###.....######......###.....###..###.",
    "###...###...###....###..###....###..###....###.....####.......###.....###..###.",
    ".#########...########....########...###....###.....####.....#######..###....###",
    "..#####.##....######......######....###....###......##......#######..###....###",
};

constexpr int cellWidth = 3;
constexpr int cellHeight = 3;
constexpr int nameTop = 4;
// How far the letters' sides stand out behind their faces, in pixels right and down.
constexpr double extrusionX = 3;
constexpr double extrusionY = 4;

class Canvas {
 public:
  Canvas() { picture_.colours.assign(static_cast<std::size_t>(pictureWidth * pictureHeight), black); }

  void set(int x, int y, std::uint8_t colour) {
    if (x >= 0 && y >= 0 && x < pictureWidth && y < pictureHeight) {
      picture_.colours[static_cast<std::size_t>(y * pictureWidth + x)] = colour;
    }
  }
  std::uint8_t at(int x, int y) const {
    if (x < 0 || y < 0 || x >= pictureWidth || y >= pictureHeight) return black;
    return picture_.at(x, y);
  }

  void line(int x1, int y1, int x2, int y2, std::uint8_t colour) {
    const int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    for (int i = 0; i <= steps; ++i) {
      const double t = steps == 0 ? 0 : static_cast<double>(i) / steps;
      set(static_cast<int>(std::lround(x1 + (x2 - x1) * t)), static_cast<int>(std::lround(y1 + (y2 - y1) * t)), colour);
    }
  }

  void rectangle(int left, int top, int right, int bottom, std::uint8_t colour) {
    line(left, top, right, top, colour);
    line(right, top, right, bottom, colour);
    line(right, bottom, left, bottom, colour);
    line(left, bottom, left, top, colour);
  }

  // A disc radiusRows rows high, widened so that it looks round on the screen.
  void disc(double centreX, double centreY, double radiusRows, std::uint8_t colour) {
    const double radiusX = radiusRows * pixelAspect;
    for (int y = static_cast<int>(centreY - radiusRows) - 1; y <= static_cast<int>(centreY + radiusRows) + 1; ++y) {
      for (int x = static_cast<int>(centreX - radiusX) - 1; x <= static_cast<int>(centreX + radiusX) + 1; ++x) {
        const double dx = (x + 0.5 - centreX) / radiusX;
        const double dy = (y + 0.5 - centreY) / radiusRows;
        if (dx * dx + dy * dy <= 1.0) set(x, y, colour);
      }
    }
  }

  const qx::arr::Picture& picture() {
    picture_.width = pictureWidth;
    picture_.height = pictureHeight;
    return picture_;
  }

 private:
  qx::arr::Picture picture_;
};

// The pixels of the name's faces, in a mask the size of the picture.
std::vector<bool> nameMask() {
  std::vector<bool> mask(static_cast<std::size_t>(pictureWidth * pictureHeight), false);
  const int left = (pictureWidth - static_cast<int>(nameArt[0].size()) * cellWidth) / 2;
  for (std::size_t row = 0; row < nameArt.size(); ++row) {
    for (std::size_t column = 0; column < nameArt[row].size(); ++column) {
      if (nameArt[row][column] != '#') continue;
      for (int dy = 0; dy < cellHeight; ++dy) {
        for (int dx = 0; dx < cellWidth; ++dx) {
          const int x = left + static_cast<int>(column) * cellWidth + dx;
          const int y = nameTop + static_cast<int>(row) * cellHeight + dy;
          mask[static_cast<std::size_t>(y * pictureWidth + x)] = true;
        }
      }
    }
  }
  return mask;
}

void drawCourt(Canvas& canvas) {
  const int right = pictureWidth - 1;
  const int bottom = pictureHeight - 1;
  const auto back = [](double front, double vanish) {
    return static_cast<int>(std::lround(vanish + (front - vanish) * backWallScale));
  };
  const int backLeft = back(0, vanishX);
  const int backTop = back(0, vanishY);
  const int backRight = back(right, vanishX);
  const int backBottom = back(bottom, vanishY);
  canvas.rectangle(0, 0, right, bottom, cyan);
  canvas.rectangle(backLeft, backTop, backRight, backBottom, cyan);
  canvas.line(0, 0, backLeft, backTop, cyan);
  canvas.line(right, 0, backRight, backTop, cyan);
  canvas.line(0, bottom, backLeft, backBottom, cyan);
  canvas.line(right, bottom, backRight, backBottom, cyan);
}

// The name's faces in white, their sides running back toward the vanishing point in magenta,
void drawName(Canvas& canvas) {
  const std::vector<bool> mask = nameMask();
  std::vector<bool> solid(mask.size(), false);
  constexpr int depthSteps = 24;
  for (int y = 0; y < pictureHeight; ++y) {
    for (int x = 0; x < pictureWidth; ++x) {
      if (!mask[static_cast<std::size_t>(y * pictureWidth + x)]) continue;
      for (int step = 0; step <= depthSteps; ++step) {
        const double t = static_cast<double>(step) / depthSteps;
        const int sx = static_cast<int>(std::lround(x + extrusionX * t));
        const int sy = static_cast<int>(std::lround(y + extrusionY * t));
        solid[static_cast<std::size_t>(sy * pictureWidth + sx)] = true;
      }
    }
  }
  // The name stands in front of the court: nothing of the court shows between its letters.
  int left = pictureWidth;
  int top = pictureHeight;
  int right = -1;
  int bottom = -1;
  for (int y = 0; y < pictureHeight; ++y) {
    for (int x = 0; x < pictureWidth; ++x) {
      if (!solid[static_cast<std::size_t>(y * pictureWidth + x)]) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  }
  for (int y = top - 1; y <= bottom + 1; ++y) {
    for (int x = left - 1; x <= right + 1; ++x) canvas.set(x, y, black);
  }
  for (int y = 0; y < pictureHeight; ++y) {
    for (int x = 0; x < pictureWidth; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * pictureWidth + x);
      if (mask[i]) {
        canvas.set(x, y, white);
      } else if (solid[i]) {
        canvas.set(x, y, magenta);
      }
    }
  }
}

// A ball coming out of the court, with the smaller discs of its path behind it.
void drawBall(Canvas& canvas) {
  struct Disc {
    double x, y, radiusRows;
  };
  constexpr std::array<Disc, 4> path = {{{200, 52, 1.2}, {218, 54, 2.0}, {240, 56, 3.0}, {268, 57, 6.0}}};
  for (std::size_t i = 0; i + 1 < path.size(); ++i) canvas.disc(path[i].x, path[i].y, path[i].radiusRows, cyan);
  const Disc& ball = path.back();
  canvas.disc(ball.x, ball.y, ball.radiusRows + 1, black);
  canvas.disc(ball.x, ball.y, ball.radiusRows, white);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: titleart OUT.png\n", stderr);
    return 2;
  }
  Canvas canvas;
  drawCourt(canvas);
  drawBall(canvas);
  drawName(canvas);
  try {
    qx::arr::writePng(argv[1], canvas.picture());
  } catch (const qx::arr::FormatError& error) {
    std::fprintf(stderr, "titleart: %s\n", error.what());
    return 1;
  }
  return 0;
}
