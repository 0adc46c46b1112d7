// The paddle keys: which key moves which paddle where, the limits, the flush, and Esc.
#include "input/paddle_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/flow.h"
#include "core/game.h"
#include "court/court.h"
#include "court/paddles.h"
#include "court/sprites.h"
#include "tests/support/test_host.h"

namespace qx {
namespace {

const std::string escape(1, keys::escape);

// GoogleTest builds a new fixture for each test, so a test starts at the serve positions with an
// empty type-ahead. Cases looped inside one test share the fixture, and have to put back whatever
// an earlier case moved or left waiting.
class PaddleKeysTest : public testing::Test {
 protected:
  // The play screen as startRally leaves it: the court and both paddles at their serve positions.
  PaddleKeysTest() {
    loadSpriteSet(game, 0, 15);
    setStartUpValues(game.state);
    platform.clearScreen();
    drawCourt(game);
    drawPaddle(game, 1);
    drawPaddle(game, 2);
  }

  // What the screen must show: the court and the paddles where the state has them.
  Pixels expectedScreen() {
    // A second platform on its own host keeps this drawing off the screen under test. As the
    // picture is built from nothing, it holds no trace of where a paddle was before, so comparing
    // with it also catches an old paddle left standing or a court line not restored.
    test::TestHost otherHost;
    Platform other(otherHost);
    Game expected(other);
    loadSpriteSet(expected, 0, 15);
    expected.state = game.state;
    other.clearScreen();
    drawCourt(expected);
    drawPaddle(expected, 1);
    drawPaddle(expected, 2);
    return other.screen().pixels();
  }

  // Hands the key straight to the handler, past the keyboard's buffer, so what waiting() counts is
  // only what typeAhead put there.
  void press(const std::string& key, int times = 1) {
    for (int i = 0; i < times; ++i) handlePaddleKey(game, key);
  }

  void typeAhead(const std::vector<std::string>& waiting) {
    for (const std::string& key : waiting) host.press(key);
  }

  std::size_t waiting() { return platform.keyboard().waiting(); }

  // Pressing key with these keys typed ahead moves no paddle, draws nothing and
  // leaves the type-ahead as it was.
  void expectIgnored(const std::string& key, const std::vector<std::string>& typedAhead) {
    // An ignored key leaves the buffer alone, so the keys of the case before are still waiting.
    // Without the flush, a second case with two keys typed ahead would count four.
    platform.keyboard().flush();
    typeAhead(typedAhead);
    const Pixels before = platform.screen().pixels();
    press(key);
    // These are the serve positions, so the helper can only be used while neither paddle has
    // moved.
    EXPECT_EQ(game.state.paddle1X, -75);
    EXPECT_EQ(game.state.paddle1Y, 0);
    EXPECT_EQ(game.state.paddle2X, 75);
    EXPECT_EQ(game.state.paddle2Y, 0);
    EXPECT_EQ(platform.screen().pixels(), before);
    EXPECT_EQ(waiting(), typedAhead.size());
  }

  // The order matters: members are built as declared, and the platform needs the host as the game
  // needs the platform.
  test::TestHost host;
  Platform platform{host};
  Game game{platform};
};

TEST_F(PaddleKeysTest, EachKeyOfTheActivePlayersTableMovesHisPaddleOneStep) {
  struct Case {
    float activePlayer;
    std::string key;
    float dx, dy;
  };
  const Case cases[] = {
      {1, "a", -10, 0}, {1, "A", -10, 0}, {1, "d", 10, 0},  {1, "D", 10, 0},  {1, "w", 0, -10},
      {1, "W", 0, -10}, {1, "x", 0, 10},  {1, "X", 0, 10},  {2, "j", -10, 0}, {2, "J", -10, 0},
      {2, "l", 10, 0},  {2, "L", 10, 0},  {2, "i", 0, -10}, {2, "I", 0, -10}, {2, ",", 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "player " << c.activePlayer << " key " << c.key);
    setStartUpValues(game.state);
    // From 20 to either side of the middle, one step of 10 in any direction ends well inside the
    // limits of 114 and 49, so the full step shows.
    game.state.paddle1X = -20;
    game.state.paddle1Y = 0;
    game.state.paddle2X = 20;
    game.state.paddle2Y = 0;
    // The positions were written into the state by hand, so the screen is drawn again to agree
    // with them; otherwise paddles from the case before would remain and spoil the comparison.
    platform.clearScreen();
    drawCourt(game);
    drawPaddle(game, 1);
    drawPaddle(game, 2);
    game.state.activePlayer = c.activePlayer;

    press(c.key);

    // The other paddle must stay put as well. For player 2 and "j", paddle 2 goes from 20 to 10
    // while paddle 1 stays at -20. Such small whole numbers are exact in a float, so plain
    // equality will do.
    const bool two = c.activePlayer == 2;
    EXPECT_EQ(game.state.paddle1X, two ? -20 : -20 + c.dx);
    EXPECT_EQ(game.state.paddle1Y, two ? 0 : c.dy);
    EXPECT_EQ(game.state.paddle2X, two ? 20 + c.dx : 20);
    EXPECT_EQ(game.state.paddle2Y, two ? c.dy : 0);
    EXPECT_EQ(platform.screen().pixels(), expectedScreen());
  }
}

// The last step is cut short to land on the limit, not refused: "a" goes from -75 to -85, -95 and
// -105, and then to -114 instead of -115. Up and down, 40 is followed by 49 instead of 50. The
// repeated last value is one more press at the limit.
TEST_F(PaddleKeysTest, FromTheServePositionsThePaddleStopsOnEachLimit) {
  struct Case {
    float activePlayer;
    std::string key;
    std::vector<float> positions;
  };
  const Case cases[] = {
      {1, "a", {-85, -95, -105, -114, -114}},   {1, "w", {-10, -20, -30, -40, -49, -49}},
      {1, "x", {10, 20, 30, 40, 49, 49}},       {2, "l", {85, 95, 105, 114, 114}},
      {2, "I", {-10, -20, -30, -40, -49, -49}}, {2, ",", {10, 20, 30, 40, 49, 49}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "player " << c.activePlayer << " key " << c.key);
    setStartUpValues(game.state);
    platform.clearScreen();
    drawCourt(game);
    drawPaddle(game, 1);
    drawPaddle(game, 2);
    game.state.activePlayer = c.activePlayer;
    // Knows only the sideways keys in this table. A new row with another one, such as "d" or "j",
    // has to be added here too, or the vertical position is watched instead.
    const bool horizontal = c.key == "a" || c.key == "l";
    // A reference into the state, so each press shows its new value through it.
    float& moved = c.activePlayer == 2 ? (horizontal ? game.state.paddle2X : game.state.paddle2Y)
                                       : (horizontal ? game.state.paddle1X : game.state.paddle1Y);
    std::vector<float> positions;
    for (std::size_t i = 0; i < c.positions.size(); ++i) {
      press(c.key);
      positions.push_back(moved);
    }
    EXPECT_EQ(positions, c.positions);
    EXPECT_EQ(platform.screen().pixels(), expectedScreen());
  }
}

// The paddle crosses the whole court, past the middle and paddle 2's place at 75. Eighteen steps
// lead from -75 to 105, and the nineteenth would reach 115 but is cut to 114.
TEST_F(PaddleKeysTest, NineteenPressesOfDFromTheServePositionEndAt114) {
  game.state.activePlayer = 1;
  press("d", 19);
  EXPECT_EQ(game.state.paddle1X, 114);
  EXPECT_EQ(game.state.paddle1Y, 0);
  EXPECT_EQ(platform.screen().pixels(), expectedScreen());
}

TEST_F(PaddleKeysTest, TheLimitsComeFromTheCourtOffsetsAndThePaddlesHalfSizes) {
  game.state.activePlayer = 1;
  // The half sizes are indexed by player number, so 1 is player 1's paddle. With these, "a" stops
  // at -110 instead of -114 and "w" at -45 instead of -49; ten presses are more than enough to
  // reach both.
  game.state.paddleHalfWidth[1] = 20;
  game.state.paddleHalfHeight[1] = 10;
  press("a", 10);
  press("w", 10);
  EXPECT_EQ(game.state.paddle1X, -110);
  EXPECT_EQ(game.state.paddle1Y, -45);
}

TEST_F(PaddleKeysTest, AKeyAtTheLimitStillRedrawsThePaddleAndEmptiesTheBuffer) {
  game.state.activePlayer = 1;
  press("a", 4);
  // The rest means something only at the limit, so the test stops here if four presses did not
  // reach it.
  ASSERT_EQ(game.state.paddle1X, -114);
  const Pixels before = platform.screen().pixels();
  typeAhead({"a", "a", "q"});
  press("a");
  EXPECT_EQ(game.state.paddle1X, -114);
  EXPECT_EQ(platform.screen().pixels(), before);
  // This is what tells a key taken at the limit from an ignored one: position and picture stay the
  // same for both, but an ignored key would leave the three keys waiting.
  EXPECT_EQ(waiting(), 0U);
}

TEST_F(PaddleKeysTest, AMoveEmptiesTheTypeAheadBuffer) {
  game.state.activePlayer = 2;
  typeAhead({"j", "j", "j", "l"});
  press("j");
  // One step only, 75 - 10 = 65: the keys typed ahead are thrown away, not played.
  EXPECT_EQ(game.state.paddle2X, 65);
  EXPECT_EQ(waiting(), 0U);
  EXPECT_EQ(platform.pollKey(), "");
}

TEST_F(PaddleKeysTest, TheOtherPlayersKeysDoNothingAndLeaveTheBufferAlone) {
  struct Case {
    float activePlayer;
    std::string key;
  };
  const Case cases[] = {{2, "a"}, {2, "A"}, {2, "d"}, {2, "w"}, {2, "x"}, {2, "X"},
                        {1, "j"}, {1, "l"}, {1, "i"}, {1, "I"}, {1, ","}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "player " << c.activePlayer << " key " << c.key);
    // The player count stays as the start-up values set it. With a count of 1, "a" would move
    // paddle 1 even on player 2's turn.
    game.state.activePlayer = c.activePlayer;
    expectIgnored(c.key, {"a", "j"});
  }
}

TEST_F(PaddleKeysTest, TheShiftedCommaIsNotPlayerTwosDownKeyButTheCommaIs) {
  game.state.activePlayer = 2;
  typeAhead({"x"});
  // The letters work in both cases, but the comma has no shifted partner. The waiting "x" shows
  // the difference: "<" leaves it there, and the comma's move clears it.
  press("<");
  EXPECT_EQ(game.state.paddle2Y, 0);
  EXPECT_EQ(waiting(), 1U);
  press(",");
  EXPECT_EQ(game.state.paddle2Y, 10);
  EXPECT_EQ(waiting(), 0U);
}

TEST_F(PaddleKeysTest, KeysWithoutACharacterAndOtherKeysDoNothing) {
  // Page up's scan code is the code of "I" and F12's that of "X": the whole key string is looked up, not its code.
  constexpr int f12Scan = 88;
  // A scanKey string is character 0 followed by the scan code, so a lookup by the last character
  // alone would take some of these for paddle keys.
  const std::vector<std::string> ignored = {
      scanKey(keys::pageUpScan),
      scanKey(f12Scan),
      scanKey(keys::upScan),
      scanKey(keys::downScan),
      scanKey(keys::cursorLeftScan),
      scanKey(keys::cursorRightScan),
      scanKey(keys::homeScan),
      std::string(1, keys::enter),
      " ",
      "s",
      "k",
      "q",
      "1",
      ".",
  };
  // Both turns are needed: page up could only be mistaken for a key of player 2, and F12 only for
  // one of player 1.
  for (const float active : {1.0F, 2.0F}) {
    game.state.activePlayer = active;
    for (const std::string& key : ignored) {
      // The last character is shown as a number because it may not be printable.
      SCOPED_TRACE(testing::Message() << "player " << active << " key of " << key.size() << " characters, last "
                                      << static_cast<int>(key.back()));
      expectIgnored(key, {"a"});
    }
  }
}

TEST_F(PaddleKeysTest, AnyActivePlayerOtherThanTwoUsesPlayerOnesKeysAndPaddle) {
  for (const float active : {0.0F, 3.0F}) {
    SCOPED_TRACE(active);
    game.state.activePlayer = active;
    game.state.paddle1X = -75;
    press("a");
    // Only "a" may count: if 3 were taken for player 2, this key would move paddle 2 from 75.
    press("j");
    EXPECT_EQ(game.state.paddle1X, -85);
    EXPECT_EQ(game.state.paddle2X, 75);
    // Steps back to -75, so that the picture agrees with the position the next round writes into
    // the state.
    press("d");
  }
}

TEST_F(PaddleKeysTest, AloneOnlyPlayerOnesKeysWorkEvenWhilePlayerTwoIsToReturn) {
  // The first frame after a switch from two players to one keeps the turn of 2.
  game.state.playerCount = 1;
  game.state.activePlayer = 2;
  // The ignored keys come first, because expectIgnored wants both paddles still at their serve
  // positions.
  expectIgnored("j", {"a"});
  expectIgnored(",", {"a"});
  press("a");
  EXPECT_EQ(game.state.paddle1X, -85);
  EXPECT_EQ(game.state.paddle2X, 75);
  EXPECT_EQ(platform.screen().pixels(), expectedScreen());
}

TEST_F(PaddleKeysTest, EscapeLeavesPlayForTheMenuWhoeverIsToReturn) {
  struct Case {
    float playerCount, activePlayer;
  };
  const Case cases[] = {{2, 1}, {2, 2}, {1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.playerCount << " players, player " << c.activePlayer << " to return");
    game.state.playerCount = c.playerCount;
    game.state.activePlayer = c.activePlayer;
    const Pixels before = platform.screen().pixels();
    // Esc leaves the handler by an exception, so getting past press is itself the failure. No
    // paddle moves on the way out, which lets the next case start from the same positions.
    try {
      press(escape);
      ADD_FAILURE() << "Esc returned to the frame loop";
    } catch (const EnterFlowPoint& enter) {
      EXPECT_EQ(enter.target, FlowPoint::resetToMenu);
    }
    EXPECT_EQ(game.state.paddle1X, -75);
    EXPECT_EQ(game.state.paddle2X, 75);
    EXPECT_EQ(platform.screen().pixels(), before);
  }
}

TEST_F(PaddleKeysTest, NoCheckPointIsPassedWhileAKeyIsHandled) {
  int optionsRun = 0;
  platform.armEventKey(EventKey::f1, [&optionsRun] { ++optionsRun; });
  game.state.activePlayer = 1;
  // F1 is armed as an event key, so its action waits for a check point. Neither the key that moves
  // a paddle nor the ignored one may run it, and the flush made by the move must not lose it: the
  // check point afterwards runs it exactly once.
  host.press(scanKey(keys::f1Scan));
  press("a");
  press("q");
  EXPECT_EQ(optionsRun, 0);
  platform.checkPoint();
  EXPECT_EQ(optionsRun, 1);
}

// Needs no game, hence no fixture. The lookup gives the lower-case form of each letter, though the
// handler takes both cases.
TEST(PaddleMoveKeys, EachPlayerHasItsPaddleKeys) {
  EXPECT_EQ(paddleMoveKey(1, PaddleMove::left), "a");
  EXPECT_EQ(paddleMoveKey(1, PaddleMove::right), "d");
  EXPECT_EQ(paddleMoveKey(1, PaddleMove::up), "w");
  EXPECT_EQ(paddleMoveKey(1, PaddleMove::down), "x");
  EXPECT_EQ(paddleMoveKey(2, PaddleMove::left), "j");
  EXPECT_EQ(paddleMoveKey(2, PaddleMove::right), "l");
  EXPECT_EQ(paddleMoveKey(2, PaddleMove::up), "i");
  EXPECT_EQ(paddleMoveKey(2, PaddleMove::down), ",");
}

}  // namespace
}  // namespace qx
