// End to end on quorvix-headless: a rally on the screen, its tones, the paddle keys, Esc, and whole matches.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/game.h"
#include "court/sprites.h"
#include "hosts/headless/tests/shot_reader.h"
#include "platform/text_grid.h"
#include "rally/frame_loop.h"
#include "tests/support/headless_run.h"
#include "tests/support/test_host.h"

namespace qx {
namespace {

using test::jsonNumber;
using test::Scratch;

constexpr const char* intoPlay = "key b\nkey 2\nkey 0 Enter\n";

// Only the ball's position comes from the JSON. The divisor and the half sizes, indexed by depth
// slot, are written out here and have to agree with those the program plays with, or the expected
// place will be off.
GameState ballStateOf(const std::string& json) {
  GameState state;
  state.ballX = static_cast<float>(jsonNumber(json, "ballX"));
  state.ballY = static_cast<float>(jsonNumber(json, "ballY"));
  state.ballZ = static_cast<float>(jsonNumber(json, "ballZ"));
  state.perspectiveDivisor = 100;
  state.ballHalfWidth = {0, 2, 4, 6, 7, 8, 10, 11, 12};
  state.ballHalfHeight = {0, 2, 4, 5, 7, 8, 9, 10, 11};
  return state;
}

TEST(HeadlessPlay, TheShownFrameHasTheBallWhereItsStateProjects) {
  // The host, platform and Game exist in this process only to load the sprites, so that the test
  // can draw the ball itself and compare it with the program's picture.
  test::TestHost host;
  Platform platform(host);
  Game sprites(platform);
  loadSpriteSet(sprites, 0, 15);

  Scratch scratch;
  std::string script = intoPlay;
  // Takes six samples, nine frames apart. No frame runs between state, dump and shot, so the three
  // files of a sample describe the same moment.
  for (int i = 0; i < 6; ++i) {
    script += "frames 9\nstate s" + std::to_string(i) + ".json\ndump d" + std::to_string(i) + ".bin\nshot p" +
              std::to_string(i) + ".png\n";
  }
  const auto run = scratch.run(script, {"--clock", "10:00:00"});
  ASSERT_EQ(run.status, 0) << run.stderrText;
  for (int i = 0; i < 6; ++i) {
    const std::string name = std::to_string(i);
    const std::string json = scratch.read("s" + name + ".json");
    const std::string dump = scratch.read("d" + name + ".bin");
    const std::vector<std::uint8_t> shot = test::readShot(scratch.path("p" + name + ".png"));
    ASSERT_EQ(dump.size(), 64000U);
    ASSERT_EQ(shot.size(), 64000U);
    // Between frames the ball is erased; the picture shown is the frame before with its ball drawn.
    const GameState state = ballStateOf(json);
    const int slot = depthSlotFor(state.ballZ);
    EXPECT_EQ(jsonNumber(json, "depthSlot"), slot);
    const ScreenPoint place = ballPlace(state, slot);
    const SpriteView ball = sprites.sprites[ballSpriteFor(slot)];
    GraphicsScreen expected;
    // The dump, which has no ball, serves as the background. The ball is then drawn over it at the
    // place computed from the state.
    for (int p = 0; p < 64000; ++p) expected.setPixel(p % 320, p / 320, dump[p]);
    expected.putSprite(place.x, place.y, ball);
    int differing = 0;
    // Only the ball's rectangle is compared. The sprite's first value is halved to get the width
    // in pixels, while the second is the height as it stands. The shot is indexed without
    // clipping, so the rectangle must lie within the 320 by 200 screen.
    for (int y = place.y; y < place.y + ball[1]; ++y)
      for (int x = place.x; x < place.x + ball[0] / 2; ++x) differing += expected.pixel(x, y) != shot[y * 320 + x];
    EXPECT_EQ(differing, 0) << "frame picture " << i << " ball at " << place.x << "," << place.y;
  }
}

TEST(HeadlessPlay, BouncesAndAReturnSoundTheirTones) {
  Scratch scratch;
  // With this clock the first ball comes back onto player 1's paddle at home.
  const auto run = scratch.run(std::string(intoPlay) + "wait 4000\nstate after.json\n",
                               {"--clock", "10:00:00", "--tones", "tones.txt"});
  ASSERT_EQ(run.status, 0) << run.stderrText;
  std::istringstream tones(scratch.read("tones.txt"));
  std::vector<std::tuple<double, int, double>> log;
  // Each record is a start, a frequency and a length in ticks. The loop ends when no further start
  // can be read.
  for (double start, ticks; tones >> start;) {
    int frequency = 0;
    tones >> frequency >> ticks;
    log.emplace_back(start, frequency, ticks);
  }
  bool bounce = false;
  bool hit = false;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const auto [start, frequency, ticks] = log[i];
    if (frequency == 880 && ticks == 0.5) bounce = true;
    // A return is a 440 tone of one tick with an 880 tone of half a tick right behind it. The size
    // check comes first because the last record has no successor to read. Since hit is assigned
    // anew each time, the last 440 tone with a successor decides, whereas bounce stays true once
    // set.
    if (frequency == 440 && ticks == 1 && i + 1 < log.size()) {
      const auto [nextStart, nextFrequency, nextTicks] = log[i + 1];
      hit = nextFrequency == 880 && nextTicks == 0.5 && std::fabs(nextStart - start - 54.945) < 0.001;
    }
  }
  EXPECT_TRUE(bounce);
  EXPECT_TRUE(hit);
  // The return passed the turn to player 2.
  EXPECT_EQ(jsonNumber(scratch.read("after.json"), "activePlayer"), 2);
}

TEST(HeadlessPlay, PaddleKeysMoveTheActivePaddleAndEscLeavesPlay) {
  Scratch scratch;
  const auto run = scratch.run(std::string(intoPlay) +
                                   "frames 2\nkey a\nframes 2\nstate left.json\n"
                                   "key w\nframes 2\nkey j\nframes 2\nstate up.json\ndump up.bin\n"
                                   "key Esc\nwait 50\ntext menu.txt\nstate menu.json\n",
                               {"--clock", "10:00:00"});
  ASSERT_EQ(run.status, 0) << run.stderrText;
  // One press of "a" moves the paddle one step and no further: the drawing check below still
  // counts on -85 after four more frames.
  EXPECT_EQ(jsonNumber(scratch.read("left.json"), "paddle1X"), -85);
  const std::string up = scratch.read("up.json");
  EXPECT_EQ(jsonNumber(up, "paddle1Y"), -10);
  EXPECT_EQ(jsonNumber(up, "paddle2X"), 75);  // player 2's key while player 1 is to return
  // Player 1's paddle drawn at its new place: top-left (159 - 16 - 85, 99 - 6 - 10).
  const std::string dump = scratch.read("up.bin");
  // The top left corner works out as x = 58 and y = 83, so this pixel is in the paddle's top row,
  // two columns in from its left edge.
  EXPECT_EQ(dump[83 * 320 + 60], 1);
  EXPECT_EQ(dump[99 * 320 + 99], 0);  // the old place's right edge is gone
  const std::string menu = scratch.read("menu.txt");
  EXPECT_NE(menu.find("Press <I>nstructions, <B>egin"), std::string::npos) << menu;
  EXPECT_EQ(menu.find("Orin Halvek"), std::string::npos);
}

// Nobody moves: the player to return misses and faces the next ball, so a
// match ends 11 to 0 unless a ball happens onto a paddle, and then at 21.
struct MatchEnd {
  float score1 = 0;
  float score2 = 0;
  // The screen with the winner's announcement, taken before Space is pressed.
  std::string text;
  // The screen one frame and a short wait after Space.
  std::string prompt;
  std::string afterJson;
};

// The clock is the one thing that differs between matches. Because the function returns a value it
// can use EXPECT_EQ but not ASSERT_EQ, so it goes on to read the files even after a failed run.
MatchEnd playMatch(const Scratch& scratch, const std::string& clock) {
  const auto run = scratch.run(std::string(intoPlay) +
                                   "wait 900000\ntext won.txt\nstate won.json\n"
                                   "key Space\nframes 1\nwait 10\ntext prompt.txt\n"
                                   "key 0 Enter\nframes 2\nstate after.json\n",
                               {"--clock", clock});
  EXPECT_EQ(run.status, 0) << run.stderrText;
  const std::string won = scratch.read("won.json");
  // The values fill MatchEnd in the order its fields are declared. Swapping two of its strings
  // there would still compile but mix up the screens.
  return {static_cast<float>(jsonNumber(won, "score1")), static_cast<float>(jsonNumber(won, "score2")),
          scratch.read("won.txt"), scratch.read("prompt.txt"), scratch.read("after.json")};
}

TEST(HeadlessPlay, TwoPlayerMatchesEndAt21AndAt11To0) {
  // No single clock has to give both kinds of ending. These flags collect over the whole loop
  // whether each kind came up at least once.
  bool elevenToNil = false;
  bool twentyOne = false;
  for (const char* clock : {"10:00:00", "10:00:01", "10:00:03", "10:00:07"}) {
    Scratch scratch;
    const MatchEnd end = playMatch(scratch, clock);
    const bool first = end.score1 == 21 || (end.score1 == 11 && end.score2 == 0);
    const bool second = end.score2 == 21 || (end.score2 == 11 && end.score1 == 0);
    // Exactly one player must have won. At 11 to 0 only first is true; 11 to 5 would make neither
    // true, and 21 to 21 both, and either would fail here.
    ASSERT_TRUE(first != second) << clock << ": " << end.score1 << " to " << end.score2;
    // After the check above, a sum of 11 can only mean 11 to 0, since any other valid ending
    // includes a 21.
    elevenToNil = elevenToNil || end.score1 + end.score2 == 11;
    twentyOne = twentyOne || end.score1 == 21 || end.score2 == 21;
    const std::string winner = first ? "PLAYER 1 WINS!" : "PLAYER 2 WINS!";
    std::istringstream rows(end.text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(rows, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 25U);
    EXPECT_EQ(lines[2].substr(12, 14), winner) << clock;
    EXPECT_EQ(lines[23].substr(12, 13), "Press Any Key") << clock;
    // One frame after the serve that follows, the match is closed by the speed prompt.
    EXPECT_NE(end.prompt.find("What game speed (0-15)?"), std::string::npos) << clock << "\n" << end.prompt;
    EXPECT_EQ(end.prompt.find("Reset scores"), std::string::npos);
    EXPECT_EQ(jsonNumber(end.afterJson, "score1"), 0);
    EXPECT_EQ(jsonNumber(end.afterJson, "score2"), 0);
    EXPECT_NE(end.afterJson.find("\"matchOver\":false"), std::string::npos);
  }
  EXPECT_TRUE(elevenToNil);
  EXPECT_TRUE(twentyOne);
}

}  // namespace
}  // namespace qx
