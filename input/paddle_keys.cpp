// The paddle keys: Esc leaves play, the active player's keys move that player's paddle within the court.
#include "input/paddle_keys.h"

#include <string_view>

#include "core/flow.h"
#include "core/game.h"
#include "court/paddles.h"
#include "platform/keyboard.h"

namespace qx {

namespace {

constexpr std::size_t keysPerMove = 2;

enum class Move { left = 0, right = 1, up = 2, down = 3 };

// One key moves the paddle centre by 10 world units, 10 pixels at full size.
constexpr float paddleStep = 10;

}  // namespace

int movingPlayer(const GameState& s) { return s.activePlayer == 2 && s.playerCount == 2 ? 2 : 1; }

void handlePaddleKey(Game& game, const std::string& key) {
  if (key == std::string(1, keys::escape)) enterFlowPoint(FlowPoint::resetToMenu);
  GameState& s = game.state;
  // Paddle 2 is on the screen only in a two-player game: moving the paddle
  // that is not drawn would leave two of its outlines behind.
  const int player = movingPlayer(s);
  const auto p = static_cast<std::size_t>(player);
  float& x = player == 2 ? s.paddle2X : s.paddle1X;
  float& y = player == 2 ? s.paddle2Y : s.paddle1Y;
  // The whole key string is looked up, so a key without a character (0 and a
  // scan code) is never found. The frame never hands on an empty poll.
  const std::string_view table = player == 2 ? player2Keys : player1Keys;
  const std::size_t position = key.empty() ? std::string_view::npos : table.find(key);
  if (position == std::string_view::npos) return;
  drawPaddle(game, player);
  const float halfWidth = s.paddleHalfWidth[p];
  const float halfHeight = s.paddleHalfHeight[p];
  // Only the limit on the side the paddle moved toward is checked.
  switch (static_cast<Move>(position / keysPerMove)) {
    case Move::left:
      x = x - paddleStep;
      if (x < halfWidth + s.courtOffsetLeft) x = halfWidth + s.courtOffsetLeft;
      break;
    case Move::right:
      x = x + paddleStep;
      if (x > s.courtOffsetRight - halfWidth) x = s.courtOffsetRight - halfWidth;
      break;
    case Move::up:
      y = y - paddleStep;
      if (y < halfHeight + s.courtOffsetTop) y = halfHeight + s.courtOffsetTop;
      break;
    case Move::down:
      y = y + paddleStep;
      if (y > s.courtOffsetBottom - halfHeight) y = s.courtOffsetBottom - halfHeight;
      break;
  }
  drawPaddle(game, player);
  // Keys piled up during the frame, auto-repeat included, would move the paddle in later frames.
  game.platform.flushKeyBuffer();
}

}  // namespace qx
