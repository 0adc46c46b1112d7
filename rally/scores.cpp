// The scores under the player labels, the one-player wrap and the end of a two-player match.
#include "rally/scores.h"

#include "core/game.h"

namespace qx {

namespace {

constexpr int scoreRow = 3;
constexpr int score1Column = 5;
constexpr int score2Column = 34;
constexpr int winnerColumn = 13;
constexpr int promptRow = 24;
constexpr int promptColumn = 13;

// The miss count shows two digits; the hundredth miss starts it again at 0.
// Every player count but 2 keeps a miss count, as it passes no turn.
constexpr float highestMissCount = 99;
// A match is won at 21, or at once at 11 while the other still has 0.
constexpr float winningScore = 21;
constexpr float shutoutScore = 11;

}  // namespace

void showScores(Game& game) {
  GameState& s = game.state;
  game.platform.checkPoint();
  if (s.playerCount != 2 && s.score1 > highestMissCount) s.score1 = 0;
  game.platform.checkPoint();
  game.platform.printNumber2(scoreRow, score1Column, s.score1);
  game.platform.checkPoint();
  if (s.playerCount == 2) game.platform.printNumber2(scoreRow, score2Column, s.score2);
  game.platform.checkPoint();
  if (s.playerCount != 2) return;
  // No margin is needed: 21 to 20 wins.
  if (s.score1 == winningScore || s.score2 == winningScore) {
    announceWinner(game, s.score1 == winningScore ? 1 : 2);
  } else if (s.score1 == shutoutScore && s.score2 == 0) {
    announceWinner(game, 1);
  } else if (s.score1 == 0 && s.score2 == shutoutScore) {
    announceWinner(game, 2);
  }
}

void announceWinner(Game& game, int player) {
  game.platform.checkPoint();
  game.state.matchOver = true;
  game.platform.checkPoint();
  game.platform.printAt(scoreRow, winnerColumn, player == 1 ? "PLAYER 1 WINS!" : "PLAYER 2 WINS!", true);
  game.platform.checkPoint();
  game.platform.beep();
  game.platform.checkPoint();
  game.platform.printAt(promptRow, promptColumn, "Press Any Key", false);
  game.platform.checkPoint();
  game.state.lastKey = game.platform.waitForKey(KeyWait::anyKey);
}

}  // namespace qx
