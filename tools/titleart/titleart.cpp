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

// The letters of the name, one text row per cell row, "#" for a filled cell.
struct Glyph {
  char letter;
  std::array<std::string_view, 12> rows;
};

constexpr std::array<Glyph, 7> glyphs = {{
    {'Q',
     {"..######..", ".########.", "###....###", "###....###", "###....###", "###....###", "###....###", "###.##.###",
      "###..#####", "###...###.", ".#########", "..#####.##"}},
    {'U',
     {"###....###", "###....###", "###....###", "###....###", "###....###", "###....###", "###....###", "###....###",
      "###....###", "###....###", ".########.", "..######.."}},
    {'O',
     {"..######..", ".########.", "###....###", "###....###", "###....###", "###....###", "###....###", "###....###",
      "###....###", "###....###", ".########.", "..######.."}},
    {'R',
     {"#########.", "##########", "###....###", "###....###", "###....###", "##########", "#########.", "###..###..",
      "###...###.", "###....###", "###....###", "###....###"}},
    {'V',
     {"###....###", "###....###", "###....###", "###....###", "###....###", ".###..###.", ".###..###.", "..######..",
      "..######..", "...####...", "...####...", "....##...."}},
    {'I',
     {"#######", "#######", "..###..", "..###..", "..###..", "..###..", "..###..", "..###..", "..###..", "..###..",
      "#######", "#######"}},
    {'X',
     {"###....###", "###....###", ".###..###.", ".###..###.", "..######..", "...####...", "...####...", "..######..",
      ".###..###.", ".###..###.", "###....###", "###....###"}},
}};

constexpr int cellWidth = 3;
constexpr int cellHeight = 3;
constexpr int letterGapCells = 2;
constexpr int nameTop = 4;
// How far the letters' sides run back toward the vanishing point, as a fraction of the way.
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
      set(static_cast<int>(std::lround(x1 + (x2 - x1) * t)), static_cast<int>(std::lround(y1 + (y2 - y1) * t)),
          colour);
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

int glyphWidthCells(const Glyph& glyph) { return static_cast<int>(glyph.rows[0].size()); }

bool glyphCell(const Glyph& glyph, int column, int row) {
  return row >= 0 && row < static_cast<int>(glyph.rows.size()) && column >= 0 && column < glyphWidthCells(glyph) &&
         glyph.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] == '#';
}

// The pixels of the name's faces, in a mask the size of the picture.
std::vector<bool> nameMask() {
  int widthCells = -letterGapCells;
  for (const Glyph& glyph : glyphs) widthCells += glyphWidthCells(glyph) + letterGapCells;
  std::vector<bool> mask(static_cast<std::size_t>(pictureWidth * pictureHeight), false);
  int left = (pictureWidth - widthCells * cellWidth) / 2;
  for (const Glyph& glyph : glyphs) {
    for (int row = 0; row < static_cast<int>(glyph.rows.size()); ++row) {
      for (int column = 0; column < glyphWidthCells(glyph); ++column) {
        if (!glyphCell(glyph, column, row)) continue;
        for (int dy = 0; dy < cellHeight; ++dy) {
          for (int dx = 0; dx < cellWidth; ++dx) {
            const int x = left + column * cellWidth + dx;
            const int y = nameTop + row * cellHeight + dy;
            mask[static_cast<std::size_t>(y * pictureWidth + x)] = true;
          }
        }
      }
    }
    left += (glyphWidthCells(glyph) + letterGapCells) * cellWidth;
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
// with a black edge that keeps the court's lines off the letters.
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
  for (int y = 0; y < pictureHeight; ++y) {
    for (int x = 0; x < pictureWidth; ++x) {
      bool nearSolid = false;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx;
          const int ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < pictureWidth && ny < pictureHeight &&
              solid[static_cast<std::size_t>(ny * pictureWidth + nx)]) {
            nearSolid = true;
          }
        }
      }
      if (nearSolid) canvas.set(x, y, black);
    }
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
