// Start-up values of the game state and its JSON form for the headless host.
#include "core/game_state.h"

#include <cmath>
#include <cstdio>

namespace qx {

// Prepares a game state for a new run and writes a whole state out as one flat JSON object. The
// start-up part assigns only the fields it names, so a reused record keeps its old scores, ball
// and court values. The JSON part turns each value into text with a helper for its type, then
// joins the texts in a fixed order.
void setStartUpValues(GameState& state) {
  state.playerCount = 2;
  state.paddle1X = -75;
  state.paddle1Y = 0;
  state.activePlayer = 1;
  state.paddle2X = 75;
  state.paddle2Y = 0;
  state.delayCount = 0.1F;
  state.optionsSpeedOnly = true;
}

namespace {

// Whole values below 1e9 in size print without a point or exponent, so -75 gives "-75". Others get
// nine significant digits, enough to read the same float back: 0.1F gives "0.100000001".
std::string number(float value) {
  char text[32];
  if (value == std::floor(value) && std::fabs(value) < 1e9F) {
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
  } else {
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  }
  return text;
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Skips the unused index 0, so the JSON list is shifted by one: its first element is slot or
// player 1.
template <std::size_t N>
std::string fromIndexOne(const std::array<std::int16_t, N>& table) {
  std::string out = "[";
  for (std::size_t i = 1; i < N; ++i) {
    if (i > 1) out += ",";
    out += std::to_string(table[i]);
  }
  return out + "]";
}

}  // namespace

std::string toJson(const GameState& s) {
  std::string out = "{";
  // Expects value to be finished JSON text. Only the opening brace makes out one character long,
  // so the first field gets no comma.
  auto field = [&out](const char* name, const std::string& value) {
    if (out.size() > 1) out += ",";
    out += "\"";
    out += name;
    out += "\":";
    out += value;
  };
  auto real = [&](const char* name, float value) { field(name, number(value)); };
  auto flag = [&](const char* name, bool value) { field(name, value ? "true" : "false"); };
  // The list is kept by hand; a field added to GameState appears only once it is added here too.
  real("playerCount", s.playerCount);
  real("delayCount", s.delayCount);
  flag("optionsSpeedOnly", s.optionsSpeedOnly);
  flag("matchOver", s.matchOver);
  field("lastKey", jsonString(s.lastKey));
  real("activePlayer", s.activePlayer);
  real("paddle1X", s.paddle1X);
  real("paddle1Y", s.paddle1Y);
  real("paddle2X", s.paddle2X);
  real("paddle2Y", s.paddle2Y);
  real("score1", s.score1);
  real("score2", s.score2);
  real("ballX", s.ballX);
  real("ballY", s.ballY);
  real("ballZ", s.ballZ);
  real("ballVelX", s.ballVelX);
  real("ballVelY", s.ballVelY);
  real("ballVelZ", s.ballVelZ);
  real("depthSlot", s.depthSlot);
  field("ballHalfWidth", fromIndexOne(s.ballHalfWidth));
  field("ballHalfHeight", fromIndexOne(s.ballHalfHeight));
  field("paddleHalfWidth", fromIndexOne(s.paddleHalfWidth));
  field("paddleHalfHeight", fromIndexOne(s.paddleHalfHeight));
  // From here on the values stay 0 in a fresh record until drawCourt has run.
  real("perspectiveDivisor", s.perspectiveDivisor);
  real("backWallZ", s.backWallZ);
  real("courtLeft", s.courtLeft);
  real("courtRight", s.courtRight);
  real("courtTop", s.courtTop);
  real("courtBottom", s.courtBottom);
  real("courtCenterX", s.courtCenterX);
  real("courtCenterY", s.courtCenterY);
  real("courtOffsetLeft", s.courtOffsetLeft);
  real("courtOffsetRight", s.courtOffsetRight);
  real("courtOffsetTop", s.courtOffsetTop);
  real("courtOffsetBottom", s.courtOffsetBottom);
  real("backWallShrink", s.backWallShrink);
  real("backLeft", s.backLeft);
  real("backRight", s.backRight);
  real("backTop", s.backTop);
  real("backBottom", s.backBottom);
  return out + "}";
}

}  // namespace qx
