// The distinct palette under simulated colour vision deficiencies: every two
// of its colours stay apart, where the game's cyan comes near its white.
//
// Simulation: the matrices of Machado, Oliveira and Fernandes (2009) at full
// severity for protanopia, deuteranopia and tritanopia, on linear sRGB;
// achromatopsia as the Rec. 709 luminance. Distance: CIE 1976 Delta E in
// CIELAB under D65.
#include "platform/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace qx {
namespace {

using Vector = std::array<double, 3>;
using Matrix = std::array<Vector, 3>;

enum class Vision { normal, protanopia, deuteranopia, tritanopia, achromatopsia };

constexpr Matrix protanopia = {
    {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}};
constexpr Matrix deuteranopia = {
    {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}};
constexpr Matrix tritanopia = {
    {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}};

double linear(std::uint8_t value) {
  const double c = value / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

Vector times(const Matrix& m, const Vector& v) {
  Vector out{};
  for (int i = 0; i < 3; ++i) out[i] = std::clamp(m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2], 0.0, 1.0);
  return out;
}

// The colour as the vision sees it, in linear sRGB.
Vector seen(Rgb colour, Vision vision) {
  const Vector rgb = {linear(colour.red), linear(colour.green), linear(colour.blue)};
  switch (vision) {
    case Vision::normal: return rgb;
    case Vision::protanopia: return times(protanopia, rgb);
    case Vision::deuteranopia: return times(deuteranopia, rgb);
    case Vision::tritanopia: return times(tritanopia, rgb);
    case Vision::achromatopsia: {
      const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
      return {y, y, y};
    }
  }
  return rgb;
}

Vector lab(const Vector& rgb) {
  constexpr Matrix toXyz = {
      {{0.4124564, 0.3575761, 0.1804375}, {0.2126729, 0.7151522, 0.0721750}, {0.0193339, 0.1191920, 0.9503041}}};
  const Vector xyz = times(toXyz, rgb);
  constexpr Vector white = {0.95047, 1.0, 1.08883};
  const auto f = [](double t) {
    constexpr double d = 6.0 / 29.0;
    return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
  };
  const double fx = f(xyz[0] / white[0]);
  const double fy = f(xyz[1] / white[1]);
  const double fz = f(xyz[2] / white[2]);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double distance(Rgb a, Rgb b, Vision vision) {
  const Vector p = lab(seen(a, vision));
  const Vector q = lab(seen(b, vision));
  return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

// The nearest two colours of the palette under any of the visions.
double nearestPair(const std::array<Rgb, 4>& colours) {
  double nearest = 1e9;
  for (const Vision vision :
       {Vision::normal, Vision::protanopia, Vision::deuteranopia, Vision::tritanopia, Vision::achromatopsia}) {
    for (std::size_t i = 0; i < colours.size(); ++i) {
      for (std::size_t j = i + 1; j < colours.size(); ++j) {
        nearest = std::min(nearest, distance(colours[i], colours[j], vision));
      }
    }
  }
  return nearest;
}

TEST(Palette, TheSimulationTurnsTheGamesCyanNearWhite) {
  // The simulation itself, checked on the figures it is known for: cyan
  // under protanopia is (239, 243, 255), under achromatopsia grey 232.
  const auto encoded = [](double v) {
    const double c = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return static_cast<int>(std::lround(255 * c));
  };
  const Vector protan = seen(palette[1], Vision::protanopia);
  EXPECT_EQ(encoded(protan[0]), 239);
  EXPECT_EQ(encoded(protan[1]), 243);
  EXPECT_EQ(encoded(protan[2]), 255);
  EXPECT_EQ(encoded(seen(palette[1], Vision::achromatopsia)[0]), 232);
  EXPECT_LT(nearestPair(palette), 10.0);
}

TEST(Palette, TheDistinctColoursStayApartForEveryVision) {
  // The figure docs/FIDELITY.md gives.
  EXPECT_GE(nearestPair(distinctPalette), 33.0);
}

}  // namespace
}  // namespace qx
