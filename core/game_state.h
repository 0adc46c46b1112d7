// The one record of every value the game's routines share.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qx {

// Half-size tables are indexed from 1 (depth slot 1-8, player 1-2); index 0 is unused.
using SlotTable = std::array<std::int16_t, 9>;
using PlayerTable = std::array<std::int16_t, 3>;

// Everything starts at zero; start-up then sets the defaults.
struct GameState {
  // Match settings and flow.
  float playerCount = 0;
  float delayCount = 0;
  bool optionsSpeedOnly = false;
  bool matchOver = false;
  std::string lastKey;

  // Players.
  float activePlayer = 0;
  float paddle1X = 0;
  float paddle1Y = 0;
  float paddle2X = 0;
  float paddle2Y = 0;
  float score1 = 0;
  float score2 = 0;

  // Ball.
  float ballX = 0;
  float ballY = 0;
  float ballZ = 0;
  float ballVelX = 0;
  float ballVelY = 0;
  float ballVelZ = 0;
  float depthSlot = 0;

  // Size tables, from the sprites.
  SlotTable ballHalfWidth{};
  SlotTable ballHalfHeight{};
  PlayerTable paddleHalfWidth{};
  PlayerTable paddleHalfHeight{};

  // Court geometry, set by drawCourt.
  float perspectiveDivisor = 0;
  float backWallZ = 0;
  float courtLeft = 0;
  float courtRight = 0;
  float courtTop = 0;
  float courtBottom = 0;
  float courtCenterX = 0;
  float courtCenterY = 0;
  float courtOffsetLeft = 0;
  float courtOffsetRight = 0;
  float courtOffsetTop = 0;
  float courtOffsetBottom = 0;
  float backWallShrink = 0;
  float backLeft = 0;
  float backRight = 0;
  float backTop = 0;
  float backBottom = 0;
};

// The start-up values of a new run.
void setStartUpValues(GameState& state);

// Every field under its own name as one JSON object.
std::string toJson(const GameState& state);

}  // namespace qx
