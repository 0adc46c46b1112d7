// The menu, the instruction pages with their bottom prompts, and the players question.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/game.h"
#include "frontend/menu.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_host.h"

namespace {

using qx::test::TestHost;
using qx::test::TestTimeLimit;

const std::string enter{qx::keys::enter};

// The whole width of the row, trailing blanks included, so expected texts have to be padded before
// they are compared.
std::string textRow(const qx::GraphicsScreen& screen, int row) {
  return qx::test::textAt(screen, row, 1, qx::textColumns);
}

// Fills a text with blanks to the screen's width, to match what textRow gives back. resize would
// also cut a text longer than a row.
std::string padded(std::string text) {
  text.resize(qx::textColumns, ' ');
  return text;
}

// The expected screen: rows from 1 to 25, rows not given blank.
using Screen = std::vector<std::string>;

const std::string pagePrompt = "Press any key to continue, F8 to Exit";
// The leading blanks stand for the column the text is printed at: column 5 gives four of them, and
// column 11 gives the ten of exitHint.
const std::string menuPrompt = "    Press <I>nstructions, <B>egin";
const std::string exitHint = "          Press F8 to Exit.";

// The pages written out a second time, not taken from the menu's own arrays, so a changed word or
// a moved line there fails here until both agree. The 15 blanks before the heading are its start
// at column 16.
const std::array<Screen, 3> pages{
    Screen{
        "               Quorvix",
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
    },
    Screen{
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
    },
    Screen{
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
    },
};

// Runs the menu against a simulated host: keys are set down in advance with their times, and a
// wait that outlasts them ends in TestTimeLimit. Tests use that exception to stop at a prompt and
// look at the screen as it stands there.
class MenuTest : public testing::Test {
 protected:
  // Keys 300 ms apart, longer than a beep; waiting goes on until 50 ms after the last.
  void type(std::initializer_list<std::string> keys) {
    // lastKeyUs moves on before each key and is kept between calls. Four keys come at 300,000,
    // 600,000, 900,000 and 1,200,000, and the limit becomes 1,250,000.
    for (const std::string& key : keys) host.pressAt(lastKeyUs += 300'000, key);
    host.limitUs = lastKeyUs + 50'000;
  }

  // Compares all the rows of the screen, so leftovers of an earlier page fail as well as missing
  // text.
  void expectScreen(const Screen& rows) {
    for (int row = 1; row <= qx::textRows; ++row) {
      const std::string expected = row <= static_cast<int>(rows.size()) ? rows[row - 1] : "";
      EXPECT_EQ(textRow(platform.screen(), row), padded(expected)) << "row " << row;
    }
  }

  // The number of beeps so far, or -1 when a tone of another pitch or length is among them, so
  // that a wrong tone can't pass as a count.
  int beeps() const {
    int count = 0;
    for (const auto& tone : host.tones) count += tone.frequencyHz == 800 && tone.durationTicks == 4;
    return count == static_cast<int>(host.tones.size()) ? count : -1;
  }

  // The order matters: platform is built on host and game on platform, and members are built in
  // the order they are declared.
  TestHost host;
  qx::Platform platform{host};
  qx::Game game{platform};
  std::int64_t lastKeyUs = 0;
};

// Works on its own copy, so the shared pages stay as they are. A row beyond the end adds blank
// rows up to it: row 25 on an empty screen gives 24 blank rows and the text.
Screen withRow(Screen rows, int row, const std::string& text) {
  if (static_cast<int>(rows.size()) < row) rows.resize(static_cast<std::size_t>(row));
  rows[static_cast<std::size_t>(row) - 1] = text;
  return rows;
}

// None of these keys answers the menu, yet the last one is found in lastKey, because the menu
// stores a key before it judges it. The text on row 3 shows that the menu doesn't clear the screen
// before its prompt.
TEST_F(MenuTest, MenuWaitsWithItsPromptAndTheExitHint) {
  type({"x", enter, qx::scanKey(72), "q"});
  platform.printAt(3, 1, "kept", true);

  EXPECT_THROW(qx::runMenu(game), TestTimeLimit);

  expectScreen(withRow(withRow(withRow({}, 3, "kept"), 18, menuPrompt), 25, exitHint));
  EXPECT_EQ(game.state.lastKey, "q");
}

class BeginKeyTest : public MenuTest, public testing::WithParamInterface<const char*> {};

// The refused "x" comes first, and the digit is taken without Enter, the field being one character
// long. No tone means no instruction page, since a page beeps at its prompt. The digit stays on
// the screen behind the question.
TEST_P(BeginKeyTest, BeginGoesStraightToThePlayersQuestion) {
  type({"x", GetParam(), "2"});

  qx::runMenu(game);

  EXPECT_FLOAT_EQ(game.state.playerCount, 2);
  EXPECT_EQ(game.state.lastKey, GetParam());
  EXPECT_TRUE(host.tones.empty());
  expectScreen(withRow({}, 12, "     How many players (1 or 2)? 2"));
}

// In the menu's "IiBb" these are positions 4 and 3, both above the 2 up to which the instructions
// are shown.
INSTANTIATE_TEST_SUITE_P(Keys, BeginKeyTest, testing::Values("b", "B"));

class InstructionKeyTest : public MenuTest, public testing::WithParamInterface<const char*> {};

// The three keys after the letter close one page each and are of different kinds, as any key will
// do. Only the fourth, "1", reaches the players question.
TEST_P(InstructionKeyTest, InstructionsShowThreePagesThenThePlayersQuestion) {
  type({GetParam(), "a", enter, qx::scanKey(72), "1"});

  qx::runMenu(game);

  EXPECT_FLOAT_EQ(game.state.playerCount, 1);
  EXPECT_EQ(beeps(), 3);
  expectScreen(withRow({}, 12, "     How many players (1 or 2)? 1"));
}

INSTANTIATE_TEST_SUITE_P(Keys, InstructionKeyTest, testing::Values("i", "I"));

class PageTest : public MenuTest, public testing::WithParamInterface<int> {};

TEST_P(PageTest, PageWaitsWithEveryLineAtItsPlaceAndTheBeepedPrompt) {
  const int page = GetParam();
  // The number of keys depends on the parameter, which the fixed list taken by type can't express.
  // Page 2 gets keys at 300,000 and 600,000 and is looked at until 650,000; page 0 gets none.
  for (int i = 0; i < page; ++i) host.pressAt(lastKeyUs += 300'000, "k");
  host.limitUs = lastKeyUs + 50'000;

  EXPECT_THROW(qx::showInstructions(game), TestTimeLimit);

  expectScreen(withRow(pages[static_cast<std::size_t>(page)], 25, pagePrompt));
  // The page being waited on has beeped already, so page 2 stands at three beeps.
  EXPECT_EQ(beeps(), page + 1);
}

INSTANTIATE_TEST_SUITE_P(Pages, PageTest, testing::Values(0, 1, 2));

// The row 10 text has to survive: only the bottom row is blanked, with 39 blanks over a prompt of
// 37 characters.
TEST_F(MenuTest, PagePromptIsErasedByTheKeyThatClosesIt) {
  type({"k"});
  platform.printAt(10, 1, "kept", true);

  qx::waitKeyOrExit(game);

  expectScreen(withRow({}, 10, "kept"));
  EXPECT_EQ(beeps(), 1);
  // The beep starts at time 0, before the wait for the key.
  EXPECT_EQ(host.tones.front().startUs, 0);
}

class RefusedPlayersTest : public MenuTest, public testing::WithParamInterface<std::pair<std::string, float>> {};

// Each refused answer is stored in playerCount before the range check, and the question is then
// printed again at the same place. The time limit stops the test at that second question.
TEST_P(RefusedPlayersTest, PlayersQuestionComesAgainWithTheRefusedValueStored) {
  type({"b", GetParam().first});

  EXPECT_THROW(qx::runMenu(game), TestTimeLimit);

  EXPECT_FLOAT_EQ(game.state.playerCount, GetParam().second);
  // A fresh field: one shaded cell with the cursor on it.
  EXPECT_TRUE(platform.screen().cursorVisible());
  EXPECT_EQ(platform.screen().cursorRow(), 12);
  // The question's 27 characters fill columns 6 to 32, so the field starts at 33.
  EXPECT_EQ(platform.screen().cursorColumn(), 33);
  // Hidden so that the row is compared with the shaded cell alone.
  platform.screen().setCursorVisible(false);
  expectScreen(withRow({}, 12, "     How many players (1 or 2)? " + std::string(1, static_cast<char>(178))));
}

// The digits lie on both sides of the accepted 1 and 2; the letter, the sign and a bare Enter
// count as 0 and are refused for that.
INSTANTIATE_TEST_SUITE_P(Answers, RefusedPlayersTest,
                         testing::Values(std::pair<std::string, float>{"0", 0}, std::pair<std::string, float>{"3", 3},
                                         std::pair<std::string, float>{"9", 9}, std::pair<std::string, float>{"a", 0},
                                         std::pair<std::string, float>{"-", 0},
                                         std::pair<std::string, float>{enter, 0}));

// Three refusals in a row, one of them not a digit, leave nothing behind that spoils the next
// answer.
TEST_F(MenuTest, PlayersQuestionAcceptsAnAnswerAfterRefusals) {
  type({"b", "0", "3", "z", "1"});

  qx::runMenu(game);

  EXPECT_FLOAT_EQ(game.state.playerCount, 1);
}

// The text is printed without ending its line, so the cursor stays on row 25. Its 17 characters
// from column 11 leave it at column 28.
TEST_F(MenuTest, ExitHintStandsOnTheBottomRowWithoutScrolling) {
  qx::showExitHint(game);

  expectScreen(withRow({}, 25, exitHint));
  EXPECT_EQ(platform.screen().cursorRow(), 25);
  EXPECT_EQ(platform.screen().cursorColumn(), 28);
}

// "i" opens the first page, "k" turns to the second, and F8 arrives during that page's wait. The
// program's end comes out of runMenu as an exception, so the prompt is still there: the line that
// erases it is not reached.
TEST_F(MenuTest, F8OnAPageEndsTheProgramWithoutAFurtherKey) {
  game.platform.armEventKey(qx::EventKey::f8, [&] { game.platform.leaveProgram(); });
  type({"i", "k", qx::scanKey(qx::keys::f8Scan)});

  try {
    qx::runMenu(game);
    FAIL() << "runMenu returned";
  } catch (const qx::ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
  expectScreen(withRow(pages[1], 25, pagePrompt));
}

}  // namespace
