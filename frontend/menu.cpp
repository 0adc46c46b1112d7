// The menu, the three instruction pages and the reminders on the bottom row that F8 ends the program.
#include "frontend/menu.h"

#include <array>
#include <string>
#include <string_view>

#include "core/game.h"
#include "input/options.h"

namespace qx {

namespace {

constexpr int bottomRow = 25;

// The lines of a page from row 1 down; "" is an empty row.
constexpr std::array<std::string_view, 14> pageOne{
    "Quorvix",
    "",
    "",
    "   Quorvix is a game similar to racket",
    "ball or hand ball.  It is different",
    "than other similar computer games in",
    "that a third dimension has been added.",
    "",
    "The ball will appear to move away from",
    "you, bounce off the walls, ceiling and",
    "floor, bounce off the back wall and",
    "and return.  You must maneuver your",
    "paddle in two dimensions (up-down,",
    "left-right) to hit the ball.",
};
// The heading of the first page is centred; every other line starts at column 1.
constexpr int pageOneHeadingColumn = 16;

constexpr std::array<std::string_view, 19> pageTwo{
    "These are the keys to move the paddles:",
    "",
    "   Player 1          Player 2",
    "",
    "     W                  I",
    "   A   D              J   L",
    "     X                  ,",
    "",
    "(in a one player game, use the keys for",
    "player 1)",
    "",
    "Only the player that is to return the",
    "ball will be able to move his paddle.",
    "The other paddle will be locked out.",
    "The arrows on the left and bottom of",
    "the playing area will be the color of",
    "the player whose paddle is active.",
    "The active paddle changes when a",
    "volley is made.",
};

constexpr std::array<std::string_view, 12> pageThree{
    "In a two player game, if one player",
    "scores 11 points and the other scores",
    "0 points the one who scored 11 wins.",
    "Otherwise play continues until one",
    "player scores 21 points.",
    "",
    "In a one player game, a point is scored",
    "AGAINST you when you miss a volley.",
    "It is intended for practice and the",
    "score is reset to 0 when it reaches",
    "100 points.",
    "Pressing <Esc> resets the game.",
};

// Where a one-character key stands in answers, counting from 1; 0 when it is not among them.
int answerPosition(const std::string& key, std::string_view answers) {
  if (key.size() != 1) return 0;
  const auto at = answers.find(key[0]);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// Print lines one under the other from the cursor, each ending its line.
template <std::size_t N>
void printLines(Game& game, const std::array<std::string_view, N>& lines, std::size_t from) {
  for (std::size_t i = from; i < N; ++i) {
    game.platform.checkPoint();
    game.platform.print(lines[i], true);
  }
}

}  // namespace

void runMenu(Game& game) {
  Platform& platform = game.platform;

  platform.checkPoint();
  platform.printAt(18, 5, "Press <I>nstructions, <B>egin", true);

  platform.checkPoint();
  showExitHint(game);

  int choice = 0;
  while (choice == 0) {
    game.state.lastKey = platform.waitForKey(KeyWait::menuLetter);
    choice = answerPosition(game.state.lastKey, "IiBb");
  }

  platform.checkPoint();
  if (choice <= 2) showInstructions(game);

  platform.checkPoint();
  platform.clearScreen();

  // The digit is kept even when it is refused, until the question has its answer.
  do {
    platform.checkPoint();
    platform.printAt(12, 6, "How many players (1 or 2)? ", false);
    game.state.playerCount = numericValue(readField(game, 1, KeyWait::playerCount));
    platform.checkPoint();
  } while (game.state.playerCount < 1 || game.state.playerCount > 2);
}

void showInstructions(Game& game) {
  Platform& platform = game.platform;

  platform.checkPoint();
  platform.clearScreen();
  platform.printAt(1, pageOneHeadingColumn, pageOne[0], true);
  printLines(game, pageOne, 1);
  platform.checkPoint();
  waitKeyOrExit(game);

  platform.checkPoint();
  platform.clearScreen();
  printLines(game, pageTwo, 0);
  platform.checkPoint();
  waitKeyOrExit(game);

  platform.checkPoint();
  platform.clearScreen();
  printLines(game, pageThree, 0);
  platform.checkPoint();
  waitKeyOrExit(game);
}

void waitKeyOrExit(Game& game) {
  Platform& platform = game.platform;

  platform.checkPoint();
  platform.printAt(bottomRow, 1, "Press any key to continue, F8 to Exit", false);

  platform.checkPoint();
  platform.beep();

  platform.waitForKey(KeyWait::anyKey);

  platform.checkPoint();
  platform.printAt(bottomRow, 1, std::string(39, ' '), false);
}

void showExitHint(Game& game) {
  game.platform.checkPoint();
  game.platform.printAt(bottomRow, 11, "Press F8 to Exit.", false);
}

}  // namespace qx
