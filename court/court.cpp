// The perspective court: its geometry in the game state, its outlines, and the five wall flashes.
#include "court/court.h"

#include <cmath>
#include <initializer_list>

#include "core/game.h"
#include "platform/rounding.h"

namespace qx {

namespace {

// The court's fixed values; everything else is derived from them.
constexpr float backWallDepth = 15;
constexpr float depthOfScaleOne = 100;
constexpr float leftWallX = -130;
constexpr float rightWallX = 130;
constexpr float ceilingY = -55;
constexpr float floorY = 55;

// The outlines are not projected: a court coordinate becomes a screen
// coordinate by a fixed offset for each side of an outline, which puts them
// 6 pixels wider and 5 taller on each side than their values about (159, 99).
constexpr float leftSideOffset = 153;
constexpr float rightSideOffset = 165;
constexpr float topSideOffset = 94;
constexpr float bottomSideOffset = 104;
// The flash lines lie outside the front outline: 9 pixels beside it, 10 above and below.
constexpr float leftFlashOffset = 144;
constexpr float rightFlashOffset = 174;
constexpr float ceilingFlashOffset = 84;
constexpr float floorFlashOffset = 114;

constexpr int courtColour = 3;
constexpr int flashColour = 1;
constexpr int backgroundColour = 0;

// The bounce tone that ends every flash.
constexpr int bounceToneHz = 880;
constexpr float bounceToneTicks = 0.5F;

struct ScreenLine {
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
};

// A court coordinate on the screen, by the offset of its side.
int onScreen(float court, float offset) { return roundHalfAway(court + offset); }

void drawLine(Platform& platform, const ScreenLine& line, int colour) {
  platform.drawLine(line.x1, line.y1, line.x2, line.y2, colour);
}

// Four lines: top, right side, bottom, left side, each from the end of the last.
void drawRectangle(Platform& platform, int x1, int y1, int x2, int y2, int colour) {
  platform.drawLine(x1, y1, x2, y1, colour);
  platform.drawLine(x2, y1, x2, y2, colour);
  platform.drawLine(x2, y2, x1, y2, colour);
  platform.drawLine(x1, y2, x1, y1, colour);
}

void setGeometry(GameState& s) {
  s.backWallZ = backWallDepth;
  s.perspectiveDivisor = depthOfScaleOne;
  s.backWallShrink = 1 - s.backWallZ / s.perspectiveDivisor;
  s.courtLeft = leftWallX;
  s.courtRight = rightWallX;
  s.courtTop = ceilingY;
  s.courtBottom = floorY;
  s.courtCenterX = (s.courtRight + s.courtLeft) * 0.5F;
  s.courtCenterY = (s.courtBottom + s.courtTop) * 0.5F;
  s.courtOffsetLeft = s.courtLeft - s.courtCenterX;
  s.courtOffsetRight = s.courtRight - s.courtCenterX;
  s.courtOffsetTop = s.courtCenterY - s.courtBottom;
  s.courtOffsetBottom = s.courtCenterY - s.courtTop;
  // INT of a non-negative product: the back wall is cut toward the centre.
  s.backLeft = s.courtCenterX - intFloor(std::fabs(s.courtLeft - s.courtCenterX) * (1 - s.backWallShrink));
  s.backRight = intFloor(std::fabs(s.courtRight - s.courtCenterX) * (1 - s.backWallShrink)) + s.courtCenterX;
  s.backTop = s.courtCenterY - intFloor(std::fabs(s.courtTop - s.courtCenterY) * (1 - s.backWallShrink));
  s.backBottom = intFloor(std::fabs(s.courtBottom - s.courtCenterY) * (1 - s.backWallShrink)) + s.courtCenterY;
}

ScreenLine rightWallLine(const GameState& s) {
  return {onScreen(s.courtRight, rightFlashOffset), onScreen(s.courtTop, topSideOffset),
          onScreen(s.courtRight, rightFlashOffset), onScreen(s.courtBottom, bottomSideOffset)};
}

ScreenLine leftWallLine(const GameState& s) {
  return {onScreen(s.courtLeft, leftFlashOffset), onScreen(s.courtTop, topSideOffset),
          onScreen(s.courtLeft, leftFlashOffset), onScreen(s.courtBottom, bottomSideOffset)};
}

ScreenLine ceilingLine(const GameState& s) {
  return {onScreen(s.courtLeft, leftSideOffset), onScreen(s.courtTop, ceilingFlashOffset),
          onScreen(s.courtRight, rightSideOffset), onScreen(s.courtTop, ceilingFlashOffset)};
}

ScreenLine floorLine(const GameState& s) {
  return {onScreen(s.courtLeft, leftSideOffset), onScreen(s.courtBottom, floorFlashOffset),
          onScreen(s.courtRight, rightSideOffset), onScreen(s.courtBottom, floorFlashOffset)};
}

// Light the lines, let the player see them lit, clear them, sound the tone once.
void flash(Game& game, std::initializer_list<ScreenLine> lines) {
  Platform& platform = game.platform;
  for (const ScreenLine& line : lines) drawLine(platform, line, flashColour);
  // The screen is composed before it is shown; without this the lit state would never be seen.
  // It is up for one display refresh, then the frame's picture comes back.
  platform.showFlash();
  for (const ScreenLine& line : lines) drawLine(platform, line, backgroundColour);
  platform.playTone(bounceToneHz, bounceToneTicks);
}

}  // namespace

void drawCourt(Game& game) {
  GameState& s = game.state;
  setGeometry(s);
  Platform& platform = game.platform;
  const int frontLeft = onScreen(s.courtLeft, leftSideOffset);
  const int frontRight = onScreen(s.courtRight, rightSideOffset);
  const int frontTop = onScreen(s.courtTop, topSideOffset);
  const int frontBottom = onScreen(s.courtBottom, bottomSideOffset);
  const int backLeft = onScreen(s.backLeft, leftSideOffset);
  const int backRight = onScreen(s.backRight, rightSideOffset);
  const int backTop = onScreen(s.backTop, topSideOffset);
  const int backBottom = onScreen(s.backBottom, bottomSideOffset);
  drawRectangle(platform, frontLeft, frontTop, frontRight, frontBottom, courtColour);
  drawRectangle(platform, backLeft, backTop, backRight, backBottom, courtColour);
  platform.drawLine(frontLeft, frontTop, backLeft, backTop, courtColour);
  platform.drawLine(frontRight, frontTop, backRight, backTop, courtColour);
  platform.drawLine(frontLeft, frontBottom, backLeft, backBottom, courtColour);
  platform.drawLine(frontRight, frontBottom, backRight, backBottom, courtColour);
}

void flashRightWall(Game& game) { flash(game, {rightWallLine(game.state)}); }

void flashLeftWall(Game& game) { flash(game, {leftWallLine(game.state)}); }

void flashCeiling(Game& game) { flash(game, {ceilingLine(game.state)}); }

void flashFloor(Game& game) { flash(game, {floorLine(game.state)}); }

void flashBackWall(Game& game) {
  const GameState& s = game.state;
  flash(game, {rightWallLine(s), leftWallLine(s), ceilingLine(s), floorLine(s)});
}

}  // namespace qx
