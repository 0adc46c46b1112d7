// Where the 320 x 200 picture stands in the window: 4:3, centred, scaled by whole factors first.
#pragma once

#include <algorithm>

namespace qx::sdl {

struct Box {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// The largest 4:3 box centred in an output of width x height pixels (the
// monitor's shape: a screen pixel 1.2 times as tall as wide).
inline Box pictureBox(int width, int height) {
  Box box;
  if (width <= 0 || height <= 0) return box;
  if (static_cast<long long>(width) * 3 > static_cast<long long>(height) * 4) {
    box.h = height;
    box.w = static_cast<int>(static_cast<long long>(height) * 4 / 3);
  } else {
    box.w = width;
    box.h = static_cast<int>(static_cast<long long>(width) * 3 / 4);
  }
  box.x = (width - box.w) / 2;
  box.y = (height - box.h) / 2;
  return box;
}

// A watched replay's seek bar at the foot of the picture box: its track, the
// width it spans and the height a click on it counts in.
inline Box seekBarBox(const Box& picture) {
  Box bar;
  bar.h = std::max(8, picture.h / 24);
  bar.x = picture.x + picture.w / 32;
  bar.w = picture.w - 2 * (picture.w / 32);
  bar.y = picture.y + picture.h - 2 * bar.h;
  return bar;
}

// The whole factors by which the picture is first enlarged with sharp pixels
// before the last fraction is smoothed: the largest that do not pass the box.
struct Factors {
  int x = 1;
  int y = 1;
};

inline Factors wholeFactors(const Box& box, int pictureWidth, int pictureHeight) {
  Factors factors;
  factors.x = box.w / pictureWidth > 1 ? box.w / pictureWidth : 1;
  factors.y = box.h / pictureHeight > 1 ? box.h / pictureHeight : 1;
  return factors;
}

// The whole factors of integer scaling, one rule for every output size: the
// largest picture (by area; the shape nearer 4:3 between two alike) whose
// factors keep the 4:3 shape within integerShapePercent per cent (4 x 5,
// 5 x 6, 6 x 7, ... for a 320 x 200 picture), or, where no such picture fits
// the output, equal factors (the picture's own shape, 16:10), at least 1.
inline constexpr int integerShapePercent = 4;

inline Factors integerFactors(int width, int height, int pictureWidth, int pictureHeight) {
  Factors best{0, 0};
  long long bestArea = 0;
  long long bestMiss = 0;
  long long bestH = 1;
  for (int y = 1; y * pictureHeight <= height; ++y) {
    for (int x = 1; x * pictureWidth <= width; ++x) {
      // How far the picture's shape is from 4:3: |3 w - 4 h| against 4 h.
      const long long w = static_cast<long long>(x) * pictureWidth;
      const long long h = static_cast<long long>(y) * pictureHeight;
      const long long miss = 3 * w > 4 * h ? 3 * w - 4 * h : 4 * h - 3 * w;
      if (miss * 100 > integerShapePercent * 4 * h) continue;
      const long long area = w * h;
      if (area > bestArea || (area == bestArea && miss * bestH < bestMiss * h)) {
        best = {x, y};
        bestArea = area;
        bestMiss = miss;
        bestH = h;
      }
    }
  }
  if (bestArea > 0) return best;
  const int equal = std::max(1, std::min(width / pictureWidth, height / pictureHeight));
  return {equal, equal};
}

}  // namespace qx::sdl
