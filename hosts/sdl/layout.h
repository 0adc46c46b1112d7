// Where the 320 x 200 picture stands in the window: 4:3, centred, scaled by whole factors first.
#pragma once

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

}  // namespace qx::sdl
