// The options screen, the text field and the reading of a number from typed text.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "core/flow.h"
#include "core/game.h"
#include "input/options.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_host.h"

namespace {

using qx::test::TestHost;
using qx::test::TestTimeLimit;

// The braces pick the initializer-list constructor, so each of these is a string of exactly one
// character, the form in which a key with a character reaches the field.
const std::string enter{qx::keys::enter};
const std::string backspace{qx::keys::backspace};
const std::string escape{qx::keys::escape};
// readField takes a key for cursor left only when it has two characters, a zero and then this scan
// code.
const std::string cursorLeft = qx::scanKey(qx::keys::cursorLeftScan);

// Columns from..to of a text row, read back through the font.
std::string textBetween(const qx::GraphicsScreen& screen, int row, int from, int to) {
  // Both ends count, hence the plus one: columns 9 to 13 are five cells.
  return qx::test::textAt(screen, row, from, to - from + 1);
}

std::string textRow(const qx::GraphicsScreen& screen, int row) { return textBetween(screen, row, 1, qx::textColumns); }

// n shaded field cells.
std::string shaded(int n) { return std::string(static_cast<std::size_t>(n), static_cast<char>(178)); }

// Filling up to the full width makes a comparison with textRow also prove that the rest of the row
// is blank.
std::string padded(std::string text) {
  text.resize(qx::textColumns, ' ');
  return text;
}

// Feeds timed keystrokes to a real platform and game on a test host, so that the tests can read
// the outcome from the game state and the screen. A wait that outlasts host.limitUs ends in
// TestTimeLimit, which lets a test look at a prompt still waiting for its answer.
class OptionsTest : public testing::Test {
 protected:
  // Keys 10 ms apart from the start; waiting goes on until 50 ms after the last.
  void type(std::initializer_list<std::string> keys) {
    // Times build on lastKeyUs: two keys come at 10 000 and 20 000 us, and the limit is then 70
    // 000 us. With no keys the limit is 50 000 us.
    for (const std::string& key : keys) host.pressAt(lastKeyUs += 10'000, key);
    host.limitUs = lastKeyUs + 50'000;
  }
  qx::GraphicsScreen& screen() { return platform.screen(); }

  // The cursor block stands visible over the shaded cell at (row, column);
  // hides it, so that the cell reads as shaded again.
  void expectCursorOnShadedCell(int row, int column) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(screen().cursorVisible());
    EXPECT_EQ(screen().cursorRow(), row);
    EXPECT_EQ(screen().cursorColumn(), column);
    // Must be read before the cursor is hidden, as it is the reading the plain cell is compared
    // with.
    const std::string withBlock = textBetween(screen(), row, column, column);
    screen().setCursorVisible(false);
    EXPECT_NE(withBlock, textBetween(screen(), row, column, column)) << "no cursor block";
    EXPECT_EQ(textBetween(screen(), row, column, column), shaded(1));
  }

  // The order of these members matters: platform is built from host and game from platform.
  TestHost host;
  qx::Platform platform{host};
  qx::Game game{platform};
  std::int64_t lastKeyUs = 0;
};

// numericValue

struct NumberCase {
  const char* text;
  float value;
};

class NumericValueTest : public testing::TestWithParam<NumberCase> {};

TEST_P(NumericValueTest, ReadsTheNumberTheTextBeginsWith) {
  EXPECT_FLOAT_EQ(qx::numericValue(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Blanks are skipped even inside a number, so "1 2" is 12 and "- 2" is -2. A second point or a
// letter ends the number, an exponent marker without digits is dropped, and ".E5" is 0 because no
// digit came before the marker. "1e-99" is too small for a float and gives 0.
INSTANTIATE_TEST_SUITE_P(Texts, NumericValueTest,
                         testing::Values(NumberCase{"", 0}, NumberCase{"7", 7}, NumberCase{"15", 15},
                                         NumberCase{".5", 0.5F}, NumberCase{"-3", -3}, NumberCase{"5-", 5},
                                         NumberCase{"A", 0}, NumberCase{" 12", 12}, NumberCase{"1E1", 10},
                                         NumberCase{"+4", 4}, NumberCase{"5A", 5}, NumberCase{"1.5.2", 1.5F},
                                         NumberCase{"1 2", 12}, NumberCase{"- 2", -2}, NumberCase{"2e-1", 0.2F},
                                         NumberCase{"1e+2", 100}, NumberCase{"3E", 3}, NumberCase{"3E-", 3},
                                         NumberCase{"1D2", 100}, NumberCase{"-", 0}, NumberCase{".", 0},
                                         NumberCase{".E5", 0}, NumberCase{"007", 7}, NumberCase{"1e-99", 0}));

// For "1E99" the magnitude is 1 + 99 = 100, above 0, so the range error becomes the largest float.
// The second exponent is held at 100 000 while it is summed, and the sign is applied last. Both
// values lie outside 0 to 15, so the speed prompt would ask again.
TEST(NumericValue, AHugeExponentGivesAValueBeyondEveryPrompt) {
  EXPECT_EQ(qx::numericValue("1E99"), std::numeric_limits<float>::max());
  EXPECT_EQ(qx::numericValue("-9e99999999999"), -std::numeric_limits<float>::max());
}

// readField

struct FieldCase {
  // Becomes part of the test's name, so it may hold only letters and digits.
  const char* name;
  std::vector<std::string> keys;
  std::string text;
  std::string cells;  // the field's two cells after the entry
};

// The fixture already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ReadFieldTest : public OptionsTest, public testing::WithParamInterface<FieldCase> {};

TEST_P(ReadFieldTest, ReturnsTheTextAndLeavesItsCellsOnTheScreen) {
  const FieldCase& c = GetParam();
  for (const std::string& key : c.keys) host.pressAt(lastKeyUs += 10'000, key);
  // A field that waited on after its last key would run into the limit.
  host.limitUs = lastKeyUs + 50'000;
  // Printing nothing just places the cursor, and readField draws its cells from there.
  platform.printAt(5, 10, "", false);

  EXPECT_EQ(qx::readField(game, 2, qx::KeyWait::gameSpeed), c.text);

  // One cell before the field and two after it are read too, so that a character drawn outside the
  // field would show.
  EXPECT_EQ(textBetween(screen(), 5, 9, 13), " " + c.cells + "  ");
  EXPECT_FALSE(screen().cursorVisible());
  EXPECT_EQ(screen().cursorRow(), 5);
  // The cursor ends just past the field, 10 + 2, however little was typed, because the unused
  // cells are overwritten with blanks.
  EXPECT_EQ(screen().cursorColumn(), 12);
}

// The second character ends a full field without Enter. Tab, code 31 and the scan key fall outside
// the accepted codes, so they neither show nor take up a cell.
INSTANTIATE_TEST_SUITE_P(
    Entries, ReadFieldTest,
    testing::Values(FieldCase{"FullFieldEndsByItself", {"1", "2"}, "12", "12"},
                    FieldCase{"EnterEndsAndBlanksTheRest", {"7", enter}, "7", "7 "},
                    FieldCase{"EnterAloneIsEmpty", {enter}, "", "  "},
                    FieldCase{"BackspaceDropsTheLast", {"x", backspace, "3", enter}, "3", "3 "},
                    FieldCase{"CursorLeftIsBackspace", {"5", cursorLeft, "6", enter}, "6", "6 "},
                    FieldCase{"BackspaceOnEmptyDoesNothing", {backspace, cursorLeft, "4", enter}, "4", "4 "},
                    FieldCase{"LettersBecomeCapitals", {"a", "z"}, "AZ", "AZ"},
                    FieldCase{"CapitalsStay", {"Q", "-"}, "Q-", "Q-"},
                    FieldCase{"IgnoredCodes", {"\t", std::string(1, 31), qx::scanKey(72), "8", enter}, "8", "8 "}),
    [](const testing::TestParamInfo<FieldCase>& test) { return std::string(test.param.name); });

TEST_F(OptionsTest, EscapeIsAnOrdinaryCharacterOfTheField) {
  // Code 27 is within the accepted 14 to 27, and it fills the one cell, so no Enter is needed.
  type({escape});
  platform.printAt(1, 1, "", false);
  EXPECT_EQ(qx::readField(game, 1, qx::KeyWait::gameSpeed), escape);
}

TEST_F(OptionsTest, FieldWaitsWithShadedCellsAndTheCursorOnTheNextOne) {
  type({"x", "y", backspace});
  platform.printAt(7, 20, "", false);

  EXPECT_THROW(qx::readField(game, 4, qx::KeyWait::gameSpeed), TestTimeLimit);

  // Goes before the row comparison, since it hides the cursor block that would otherwise change
  // how column 21 reads.
  expectCursorOnShadedCell(7, 21);
  EXPECT_EQ(textBetween(screen(), 7, 19, 24), " X" + shaded(3) + " ");
}

TEST_F(OptionsTest, EmptyFieldShowsTheCursorOnItsFirstCell) {
  type({});
  platform.printAt(3, 39, "", false);

  EXPECT_THROW(qx::readField(game, 2, qx::KeyWait::gameSpeed), TestTimeLimit);

  expectCursorOnShadedCell(3, 39);
  EXPECT_EQ(textBetween(screen(), 3, 38, 40), " " + shaded(2));
}

// runOptions

struct SpeedCase {
  const char* name;
  std::vector<std::string> keys;
  float delayCount;
  std::string field;
};

class SpeedTest : public OptionsTest, public testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedTest, SpeedOnlyOptionsSetTheDelayAndReturn) {
  const SpeedCase& c = GetParam();
  for (const std::string& key : c.keys) host.pressAt(lastKeyUs += 10'000, key);
  game.state.optionsSpeedOnly = true;
  // No accepted speed gives a negative delay, so a changed value proves that runOptions set it.
  game.state.delayCount = -1;
  platform.printAt(20, 1, "old screen", true);

  qx::runOptions(game);

  EXPECT_FLOAT_EQ(game.state.delayCount, c.delayCount);
  // The prompt's 24 characters start at column 7 and end at 30, which puts the field at column 31.
  EXPECT_EQ(textRow(screen(), 12), padded("      What game speed (0-15)? " + c.field));
  EXPECT_EQ(textRow(screen(), 13), padded("      (15 is the slowest)"));
  EXPECT_EQ(textRow(screen(), 15), padded(""));
  EXPECT_EQ(textRow(screen(), 20), padded(""));
}

// The delay is the speed times 12, so ".5" gives 6. Empty text and a lone letter read as 0, which
// is accepted. In the last case 16 and 99 each fill the field and are refused, then 3 gives 36.
INSTANTIATE_TEST_SUITE_P(
    Speeds, SpeedTest,
    testing::Values(SpeedCase{"TwelveEndsAtOnce", {"1", "2"}, 144, "12"},
                    SpeedCase{"SevenEnter", {"7", enter}, 84, "7"}, SpeedCase{"EnterAlone", {enter}, 0, ""},
                    SpeedCase{"Slowest", {"1", "5"}, 180, "15"}, SpeedCase{"Fraction", {".", "5"}, 6, ".5"},
                    SpeedCase{"DigitAndLetter", {"5", "a"}, 60, "5A"}, SpeedCase{"LetterAlone", {"A", enter}, 0, "A"},
                    SpeedCase{"RefusedThenAccepted", {"1", "6", "9", "9", "3", enter}, 36, "3"}),
    [](const testing::TestParamInfo<SpeedCase>& test) { return std::string(test.param.name); });

class RefusedSpeedTest : public OptionsTest, public testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(RefusedSpeedTest, FieldIsDrawnAfreshAtTheSamePlace) {
  for (const std::string& key : GetParam()) host.pressAt(lastKeyUs += 10'000, key);
  host.limitUs = lastKeyUs + 50'000;
  game.state.optionsSpeedOnly = true;
  game.state.delayCount = -1;

  EXPECT_THROW(qx::runOptions(game), TestTimeLimit);

  // The delay is written only after the loop accepts a speed, so a refused one leaves it alone.
  EXPECT_FLOAT_EQ(game.state.delayCount, -1);
  expectCursorOnShadedCell(12, 31);
  for (int row = 1; row <= qx::textRows; ++row) {
    const std::string expected = row == 12   ? "      What game speed (0-15)? " + shaded(2)
                                 : row == 13 ? "      (15 is the slowest)"
                                             : "";
    EXPECT_EQ(textRow(screen(), row), padded(expected)) << "row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(OutOfRange, RefusedSpeedTest,
                         testing::Values(std::vector<std::string>{"1", "6"}, std::vector<std::string>{"9", "9"},
                                         std::vector<std::string>{"-", "1"}));

TEST_F(OptionsTest, ResetQuestionIgnoresOtherKeysAndShowsNothingForThem) {
  // The first Enter ends the speed field; the four keys after it go to the question, which takes
  // none of them.
  type({"3", enter, "q", enter, escape, qx::scanKey(72)});
  game.state.optionsSpeedOnly = false;

  EXPECT_THROW(qx::runOptions(game), TestTimeLimit);

  EXPECT_FLOAT_EQ(game.state.delayCount, 36);
  // Each key is stored before it is judged, so the last refused one remains.
  EXPECT_EQ(game.state.lastKey, qx::scanKey(72));
  EXPECT_EQ(textRow(screen(), 15), padded("        Reset scores (y/n)? "));
  EXPECT_EQ(screen().cursorRow(), 15);
  // The question's 20 characters start at column 9, so the cursor waits at 29 if nothing was
  // echoed.
  EXPECT_EQ(screen().cursorColumn(), 29);
}

struct ResetCase {
  const char* key;
  qx::FlowPoint target;
};

class ResetAnswerTest : public OptionsTest, public testing::WithParamInterface<ResetCase> {};

TEST_P(ResetAnswerTest, AnswerRestartsPlayAtItsFlowPoint) {
  type({"2", enter, "q", GetParam().key});
  game.state.optionsSpeedOnly = false;
  game.state.score1 = 7;
  game.state.score2 = 4;

  // Caught by hand rather than with EXPECT_THROW, because the target inside the exception is
  // checked too.
  try {
    qx::runOptions(game);
    FAIL() << "runOptions returned";
  } catch (const qx::EnterFlowPoint& entered) {
    EXPECT_EQ(entered.target, GetParam().target);
  }

  EXPECT_EQ(game.state.lastKey, GetParam().key);
  EXPECT_FLOAT_EQ(game.state.delayCount, 24);
  // The scores are reset by the flow point, never here.
  EXPECT_FLOAT_EQ(game.state.score1, 7);
  EXPECT_FLOAT_EQ(game.state.score2, 4);
}

// In "YyNn" the yes keys stand at 1 and 2 and the no keys at 3 and 4; from 3 on, play resumes at
// setUpPlayScreen.
INSTANTIATE_TEST_SUITE_P(Answers, ResetAnswerTest,
                         testing::Values(ResetCase{"y", qx::FlowPoint::startGame},
                                         ResetCase{"Y", qx::FlowPoint::startGame},
                                         ResetCase{"n", qx::FlowPoint::setUpPlayScreen},
                                         ResetCase{"N", qx::FlowPoint::setUpPlayScreen}));

TEST_F(OptionsTest, AnswerNoClearsTheScreenBeforeThePlayScreenIsDrawnAgain) {
  type({"2", enter, "n"});
  game.state.optionsSpeedOnly = false;

  EXPECT_THROW(qx::runOptions(game), qx::EnterFlowPoint);

  // Value-initialised pixels are all zero, so the prompts and the cursor block must both be gone.
  EXPECT_EQ(screen().pixels(), qx::Pixels{});
  EXPECT_EQ(screen().cursorRow(), 1);
  EXPECT_EQ(screen().cursorColumn(), 1);
}

}  // namespace
