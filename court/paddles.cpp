// The paddles at full size in the front plane, and the two arrows in the active player's colour.
#include "court/paddles.h"

#include "core/game.h"
#include "platform/rounding.h"

namespace qx {

namespace {

// The screen point at which the court's centre is shown.
constexpr float screenCentreX = 159;
constexpr float screenCentreY = 99;

constexpr int player1PaddleSprite = 8;
constexpr int player2PaddleSprite = 9;
// The arrows of each player: pointing right at the left edge, pointing up under the ball.
constexpr int player1LeftArrowSprite = 12;
constexpr int player1BottomArrowSprite = 13;
constexpr int player2BottomArrowSprite = 14;
constexpr int player2LeftArrowSprite = 15;

// The left arrow stands this far left of the left wall, the bottom arrow this far below the floor.
constexpr float leftArrowBeyondWall = 29;
constexpr float bottomArrowBelowFloor = 20;
// Taken from the ball's coordinates so that the arrows' shafts line up with the ball.
constexpr float leftArrowShaftRow = 2;
constexpr float bottomArrowShaftColumn = 4;

}  // namespace

void drawPaddle(Game& game, int player) {
  const GameState& s = game.state;
  const auto p = static_cast<std::size_t>(player);
  const float centreX = player == 2 ? s.paddle2X : s.paddle1X;
  const float centreY = player == 2 ? s.paddle2Y : s.paddle1Y;
  const float halfWidth = s.paddleHalfWidth[p];
  const float halfHeight = s.paddleHalfHeight[p];
  const int x = roundHalfAway((screenCentreX - halfWidth) + centreX);
  const int y = roundHalfAway((centreY - halfHeight) + screenCentreY);
  game.platform.putSprite(x, y, game.sprites[player == 2 ? player2PaddleSprite : player1PaddleSprite]);
}

void drawTurnArrows(Game& game) {
  const GameState& s = game.state;
  // Single precision, the products formed before they are divided.
  const float leftOffsetX = s.courtLeft - leftArrowBeyondWall;
  const float leftOffsetY = ((s.ballY - leftArrowShaftRow) * s.ballZ) / s.perspectiveDivisor;
  const float bottomOffsetX = ((s.ballX - bottomArrowShaftColumn) * s.ballZ) / s.perspectiveDivisor;
  const float bottomOffsetY = s.courtBottom + bottomArrowBelowFloor;
  const int leftX = roundHalfAway(screenCentreX + leftOffsetX);
  const int leftY = roundHalfAway(screenCentreY + leftOffsetY);
  const int bottomX = roundHalfAway(screenCentreX + bottomOffsetX);
  const int bottomY = roundHalfAway(screenCentreY + bottomOffsetY);
  Platform& platform = game.platform;
  if (s.activePlayer == 1) {
    platform.putSprite(leftX, leftY, game.sprites[player1LeftArrowSprite]);
    platform.putSprite(bottomX, bottomY, game.sprites[player1BottomArrowSprite]);
  } else {
    platform.putSprite(leftX, leftY, game.sprites[player2LeftArrowSprite]);
    platform.putSprite(bottomX, bottomY, game.sprites[player2BottomArrowSprite]);
  }
}

}  // namespace qx
