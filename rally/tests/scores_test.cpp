// The score display: places and form of the scores, the one-player wrap and the end of a match.
#include "rally/scores.h"

#include <gtest/gtest.h>

#include "core/game.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_host.h"

namespace qx {
namespace {

using test::textAt;

constexpr int beepHz = 800;

class ScoresTest : public testing::Test {
 protected:
  ScoresTest() {
    setStartUpValues(game.state);
    game.state.optionsSpeedOnly = false;
    // A key wait that is never answered fails the test soon.
    host.limitUs = 60'000'000;
    platform.clearScreen();
  }

  void showScoresOf(float players, float score1, float score2) {
    platform.clearScreen();
    host.tones.clear();
    game.state.playerCount = players;
    game.state.score1 = score1;
    game.state.score2 = score2;
    game.state.matchOver = false;
    game.state.lastKey.clear();
    showScores(game);
  }

  std::string row3() { return textAt(platform.screen(), 3, 1, 40); }

  test::TestHost host;
  Platform platform{host};
  Game game{platform};
};

// Row 3 with text at these columns (from 1) and blanks elsewhere.
std::string rowWith(int column, const std::string& text, int column2 = 0, const std::string& text2 = {}) {
  std::string row(40, ' ');
  row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  if (column2 > 0) row.replace(static_cast<std::size_t>(column2 - 1), text2.size(), text2);
  return row;
}

TEST_F(ScoresTest, ScoresStandUnderTheLabelsTwoCellsWide) {
  showScoresOf(2, 7, 12);
  EXPECT_EQ(row3(), rowWith(5, " 7", 34, "12"));

  showScoresOf(1, 7, 12);
  EXPECT_EQ(row3(), rowWith(5, " 7")) << "no second score alone";
}

TEST_F(ScoresTest, TheMatchEndsAt21OrAt11To0) {
  struct Case {
    float score1, score2;
    int winner;  // 0: play goes on
  };
  const Case cases[] = {
      {21, 20, 1}, {20, 21, 2}, {11, 0, 1}, {0, 11, 2}, {11, 1, 0}, {1, 11, 0}, {10, 0, 0}, {0, 0, 0}, {20, 20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.score1 << " to " << c.score2);
    if (c.winner != 0) host.pressAt(host.nowUs() + 300'000, "k");

    showScoresOf(2, c.score1, c.score2);

    EXPECT_EQ(game.state.matchOver, c.winner != 0);
    if (c.winner == 0) {
      EXPECT_EQ(textAt(platform.screen(), 3, 13, 14), std::string(14, ' '));
      EXPECT_TRUE(host.tones.empty());
      continue;
    }
    const std::string message = c.winner == 1 ? "PLAYER 1 WINS!" : "PLAYER 2 WINS!";
    EXPECT_EQ(textAt(platform.screen(), 3, 13, 14), message);
    ASSERT_EQ(host.tones.size(), 1U);
    EXPECT_EQ(host.tones[0].frequencyHz, beepHz);
    // The prompt was on the screen while the key was awaited, the cursor after it.
    EXPECT_EQ(textAt(host.shown, 24, 13, 13), "Press Any Key");
    EXPECT_EQ(platform.screen().cursorRow(), 24);
    EXPECT_EQ(platform.screen().cursorColumn(), 26);
    EXPECT_EQ(game.state.lastKey, "k");
  }
}

TEST_F(ScoresTest, AOnePlayerMissCountNeverEndsAndStartsAgainAfter99) {
  // A player count other than 2 (a 3 stored by the players question) keeps the one-player count.
  struct Case {
    float players;
    float count;
    float kept;
    const char* shown;
  };
  const Case cases[] = {{1, 11, 11, "11"}, {1, 21, 21, "21"}, {1, 99, 99, "99"}, {1, 100, 0, " 0"},
                        {3, 99, 99, "99"}, {3, 100, 0, " 0"}, {0, 100, 0, " 0"}, {9, 21, 21, "21"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.players << " players, " << c.count << " misses");

    showScoresOf(c.players, c.count, 0);

    EXPECT_EQ(game.state.score1, c.kept);
    EXPECT_FALSE(game.state.matchOver);
    EXPECT_EQ(row3(), rowWith(5, c.shown));
  }
}

}  // namespace
}  // namespace qx
