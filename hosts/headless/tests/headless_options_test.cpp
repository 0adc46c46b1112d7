// End to end on quorvix-headless: F1 and F8 at every kind of moment, Esc back to the menu, and the restarts that
// follow.
#include <gtest/gtest.h>

#include "hosts/headless/tests/shot_reader.h"
#include "tests/support/headless_run.h"

namespace qx {
namespace {

using test::jsonNumber;
using test::Scratch;

// The script ends in a line break so that a test can append its own commands directly. It is a
// plain char pointer, so one side has to be wrapped in std::string before the + can join them.
constexpr const char* intoPlay = "key b\nkey 2\nkey 0 Enter\n";
// With this clock nobody's first balls come back: every ball is missed.
constexpr const char* missingClock = "10:00:01";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test gets its own Scratch, so file names such as play.json can recur from test to test.
// Within one test all runs share it, which is why the loops over "n" and "y" read their files
// before the next run starts.
struct OptionsTest : ::testing::Test {
  Scratch scratch;
  // The return type has to be void because ASSERT_EQ leaves the function with a bare return. That
  // return ends play only; the calling test carries on with its next line.
  void play(const std::string& script) {
    const auto run = scratch.run(script, {"--clock", missingClock});
    ASSERT_EQ(run.status, 0) << run.stderrText;
  }
  std::string read(const std::string& name) { return scratch.read(name); }
  double number(const std::string& file, const std::string& field) { return jsonNumber(read(file), field); }
};

TEST_F(OptionsTest, F1InTheMenuBeforeTheFirstGameAsksOnlyTheSpeedAndTheMenuGoesOn) {
  // Two speeds are entered here: 5 in the options opened from the menu, then 0 on the way into
  // play. The later one counts, which is why delayCount is expected to be 0.
  play(
      "wait 50\nkey F1\nwait 20\ntext options.txt\nkey 5 Enter\nwait 20\ntext after.txt\n"
      "key b\nwait 20\ntext players.txt\nkey 2\nkey 0 Enter\nframes 1\nstate play.json\n");
  EXPECT_TRUE(has(read("options.txt"), "What game speed (0-15)?"));
  EXPECT_FALSE(has(read("options.txt"), "Press <I>nstructions"));
  // The menu waits on the screen the options left, and still takes its key.
  EXPECT_FALSE(has(read("after.txt"), "Reset scores"));
  EXPECT_FALSE(has(read("after.txt"), "Press <I>nstructions"));
  EXPECT_TRUE(has(read("players.txt"), "How many players (1 or 2)?"));
  EXPECT_EQ(number("play.json", "delayCount"), 0);
}

TEST_F(OptionsTest, F1DuringPlayRestartsWithOrWithoutTheScores) {
  for (const char* answer : {"n", "y"}) {
    // The keys q, Enter and Esc reach the reset question before the real answer and must not
    // settle it. If one of them counted as no, the "y" run would keep its score; if one counted as
    // yes, the "n" run would lose it.
    play(std::string(intoPlay) + "wait 12000\nstate before.json\nkey F1\nwait 20\nkey 0 Enter\nwait 20\n" +
         "text reset.txt\nkey q Enter Esc\nwait 20\nkey " + answer + "\nframes 1\nstate after.json\n");
    EXPECT_TRUE(has(read("reset.txt"), "Reset scores (y/n)? ")) << answer;
    const double missed = number("before.json", "score2");
    // At least one miss is needed before F1. With a score of 0 the kept and the reset result would
    // be the same, and the next check would prove nothing.
    ASSERT_GE(missed, 1) << answer;
    EXPECT_EQ(number("after.json", "score2"), answer[0] == 'n' ? missed : 0) << answer;
    // The restart leaves x and y where F1 found them, while the depth and its velocity take fixed
    // values. This holds for both answers, so the scores are the one thing here that depends on
    // the answer.
    EXPECT_EQ(number("after.json", "ballX"), number("before.json", "ballX")) << answer;
    EXPECT_EQ(number("after.json", "ballY"), number("before.json", "ballY")) << answer;
    EXPECT_EQ(number("after.json", "ballZ"), 95) << answer;
    EXPECT_EQ(number("after.json", "ballVelZ"), -2) << answer;
  }
}

TEST_F(OptionsTest, F1AgainWhileTheOptionsOfF1AreOnScreenRunsThemOnceMoreAfterTheRestart) {
  // The second F1 arrives while the first speed prompt is still open. The first "0 Enter" and "n"
  // finish that round, again.txt catches the repeated prompt, and the second "0 Enter" and "n"
  // finish the extra round.
  play(std::string(intoPlay) + "frames 5\nkey F1\nwait 20\nkey F1\nkey 0 Enter\nwait 20\nkey n\nwait 20\n" +
       "text again.txt\nkey 0 Enter\nwait 20\nkey n\nframes 3\ntext play.txt\n");
  EXPECT_TRUE(has(read("again.txt"), "What game speed (0-15)?"));
  EXPECT_FALSE(has(read("play.txt"), "What game speed"));  // and then play goes on
}

TEST_F(OptionsTest, F8WhileTheOptionsAreOnScreenEndsTheProgram) {
  // This calls scratch.run directly because play offers no way to pass --end-text. The state
  // command comes after F8, so an empty late.json shows that the script never got to write it.
  const auto run =
      scratch.run(std::string(intoPlay) + "frames 5\nkey F1\nwait 20\nkey F8\nwait 1000\nstate late.json\n",
                  {"--end-text", "end.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(has(read("end.txt"), "What game speed (0-15)?"));
  EXPECT_EQ(read("late.json"), "");
}

TEST_F(OptionsTest, F1InsideTheStartUpSpeedPromptRunsAnInnerOneAndTheOuterKeepsItsField) {
  // No Enter follows the final 2, so delayCount can become 144 only if the second digit closes the
  // outer entry by itself. The 5 given to the inner prompt must not survive.
  play(
      "key b\nkey 2\nwait 20\nkey 1\nwait 20\nkey F1\nwait 20\ntext inner.txt\nkey 5 Enter\nwait 20\nkey 2\n"
      "frames 1\nstate play.json\n");
  EXPECT_TRUE(has(read("inner.txt"), "What game speed (0-15)?"));
  // The outer entry "1" went on to "12": its speed is the one that stays.
  EXPECT_EQ(number("play.json", "delayCount"), 144);
}

TEST_F(OptionsTest, EscThenFewerPlayersChangesTheScreenAtOnce) {
  // The last "n" answers the reset question, which comes up here because a game has already been
  // played.
  play(std::string(intoPlay) + "frames 5\nkey Esc\nwait 20\ntext menu.txt\nkey b\nkey 1\nkey 0 Enter\nwait 20\n" +
       "key n\nframes 2\ndump one.bin\ntext one.txt\nstate one.json\n");
  EXPECT_TRUE(has(read("menu.txt"), "Press F8 to Exit."));
  EXPECT_EQ(number("one.json", "playerCount"), 1);
  const std::string dump = read("one.bin");
  ASSERT_EQ(dump.size(), 64000U);
  int label2 = 0;
  // Counts the pixels that are not 0 in columns 249 to 295 of the top ten rows, where a two-player
  // game has its second label. The dump holds one byte per pixel, 320 to a row.
  for (int y = 0; y < 10; ++y)
    for (int x = 249; x < 296; ++x) label2 += dump[y * 320 + x] != 0;
  EXPECT_EQ(label2, 0);
  const std::string text = read("one.txt");
  // A text row is 40 characters and a line break, hence the stride of 41. Row 3 starts at 82, so
  // the score is read at offset 86 and the place of the second one at 115.
  EXPECT_EQ(text.substr(2 * 41 + 4, 2), " 0");   // row 3, column 5
  EXPECT_EQ(text.substr(2 * 41 + 33, 2), "  ");  // no second score
}

TEST_F(OptionsTest, F1WhileTheMenuAsksAgainCarriesTheRefusedDigitIntoPlay) {
  // No new player count is typed after F1. The refused 3 is therefore still the stored count when
  // the restart goes straight on into play.
  play(std::string(intoPlay) + "frames 5\nkey Esc\nwait 20\nkey b\nwait 20\nkey 3\nwait 20\nkey F1\nwait 20\n" +
       "key 0 Enter\nwait 20\nkey n\nframes 2\nstate play.json\n");
  EXPECT_EQ(number("play.json", "playerCount"), 3);
}

TEST_F(OptionsTest, F1DuringTheWinnersKeyWaitClosesTheMatchInTheFirstFrame) {
  for (const char* answer : {"n", "y"}) {
    // The long wait lets the match run to its end with nobody moving, and the matchOver check
    // confirms it before anything else is judged. After "n" the Space answers the repeated
    // announcement, and one frame must pass before the speed prompt appears.
    play(std::string(intoPlay) + "wait 900000\nstate won.json\nkey F1\nwait 20\nkey 0 Enter\nwait 20\nkey " + answer +
         "\nwait 50\ntext again.txt\nstate again.json\nkey Space\n" +
         // After a reset the speed prompt is up at once: no frame begins before its answer.
         (answer[0] == 'n' ? "frames 1\n" : "") + "wait 20\ntext close.txt\n" +
         "key 0 Enter\nframes 1\nstate new.json\n");
    ASSERT_NE(read("won.json").find("\"matchOver\":true"), std::string::npos) << answer;
    if (answer[0] == 'n') {
      // The kept winning score is found again and the winner announced once more.
      EXPECT_TRUE(has(read("again.txt"), "WINS!")) << answer;
      EXPECT_TRUE(has(read("again.txt"), "Press Any Key")) << answer;
    } else {
      EXPECT_FALSE(has(read("again.txt"), "WINS!")) << answer;
    }
    EXPECT_TRUE(has(read("close.txt"), "What game speed (0-15)?")) << answer;
    EXPECT_FALSE(has(read("close.txt"), "Reset scores")) << answer;
    // Both answers end at 0 to 0. Answering "n" keeps the winning score just long enough to
    // announce the winner again; closing the match then clears it without asking.
    EXPECT_EQ(number("new.json", "score1"), 0) << answer;
    EXPECT_EQ(number("new.json", "score2"), 0) << answer;
    EXPECT_NE(read("new.json").find("\"matchOver\":false"), std::string::npos) << answer;
  }
}

}  // namespace
}  // namespace qx
