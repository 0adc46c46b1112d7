// End to end on quorvix-headless, what a player sees: a wall flash is brief and the arrows stay, and a
// game of other than two players shows one paddle and plays as one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/headless/tests/shot_reader.h"
#include "platform/pacing.h"
#include "tests/support/headless_run.h"

namespace qx {
namespace {

using test::jsonNumber;
using test::Scratch;

std::uint8_t at(const std::vector<std::uint8_t>& picture, int x, int y) {
  return picture[static_cast<std::size_t>(y * 320 + x)];
}

// Pixels of colour 1 on the four flash lines outside the front outline.
int litFlashPixels(const std::vector<std::uint8_t>& picture) {
  int lit = 0;
  for (int y = 39; y <= 159; ++y) lit += (at(picture, 14, y) == 1) + (at(picture, 304, y) == 1);
  for (int x = 23; x <= 295; ++x) lit += (at(picture, x, 29) == 1) + (at(picture, x, 169) == 1);
  return lit;
}

// Pixels of this colour in the arrows' strips: the left edge and the rows under the court.
int arrowPixels(const std::vector<std::uint8_t>& picture, int colour) {
  int count = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x <= 8; ++x) count += at(picture, x, y) == colour;
  for (int y = 174; y <= 181; ++y)
    for (int x = 9; x < 320; ++x) count += at(picture, x, y) == colour;
  return count;
}

TEST(HeadlessShown, AFlashIsUpForOneRefreshAndTheArrowsStayThroughTheDelay) {
  // Two players at speed 15: a frame lasts 220 ms.
  const std::string intoPlay = "key b\nkey 2\nkey 1 5\n";
  const std::vector<std::string> clock = {"--clock", "10:00:00"};
  Scratch scratch;
  std::vector<std::string> withTones = clock;
  withTones.insert(withTones.end(), {"--tones", "tones.txt"});
  auto run = scratch.run(intoPlay + "wait 20000\n", withTones);
  ASSERT_EQ(run.status, 0) << run.stderrText;
  // The first bounce tone starts as its flash is shown.
  std::istringstream tones(scratch.read("tones.txt"));
  double flashMs = -1;
  for (double startMs, ticks; tones >> startMs;) {
    int frequency = 0;
    tones >> frequency >> ticks;
    if (frequency == 880 && ticks == 0.5) {
      flashMs = startMs;
      break;
    }
  }
  ASSERT_GT(flashMs, 0) << scratch.read("tones.txt");

  // The same run again, with a shot within the flash's refresh and one in the middle of the delay.
  const auto whole = static_cast<std::int64_t>(std::floor(flashMs));
  const std::int64_t litAt = whole + 8;
  const std::int64_t delayAt = whole + 110;
  ASSERT_LT(static_cast<double>(litAt), flashMs + static_cast<double>(pacing::flashShownUs) / 1000);
  run = scratch.run(intoPlay + "wait " + std::to_string(litAt) + "\nshot lit.png\nwait " +
                        std::to_string(delayAt - litAt) + "\nshot delay.png\ndump delay.bin\nstate delay.json\n",
                    clock);
  ASSERT_EQ(run.status, 0) << run.stderrText;
  const std::vector<std::uint8_t> lit = test::readShot(scratch.path("lit.png"));
  const std::vector<std::uint8_t> delay = test::readShot(scratch.path("delay.png"));
  ASSERT_EQ(lit.size(), 64000U);
  ASSERT_EQ(delay.size(), 64000U);
  EXPECT_GT(litFlashPixels(lit), 100);

  EXPECT_EQ(litFlashPixels(delay), 0);
  const auto active = static_cast<int>(jsonNumber(scratch.read("delay.json"), "activePlayer"));
  EXPECT_GT(arrowPixels(delay, active), 10) << "player " << active << "'s arrows";
  // The screen itself had its arrows erased before the collision step.
  const std::string raw = scratch.read("delay.bin");
  ASSERT_EQ(raw.size(), 64000U);
  EXPECT_EQ(arrowPixels(std::vector<std::uint8_t>(raw.begin(), raw.end()), active), 0);
}

TEST(HeadlessShown, AfterASwitchToOnePlayerPlayerTwosKeyMovesNoPaddle) {
  Scratch scratch;
  // With this clock the first ball comes back onto player 1's paddle, and the turn passes to player 2.
  const auto run = scratch.run(
      "key b\nkey 2\nkey 0 Enter\nwait 4000\nstate before.json\n"
      "key Esc\nwait 50\nkey b\nwait 10\nkey 1\nwait 10\nkey 0 Enter\nwait 10\nkey y\n"
      "frames 1\nkey j\nframes 3\nstate after.json\ndump after.bin\nshot after.png\n",
      {"--clock", "10:00:00"});
  ASSERT_EQ(run.status, 0) << run.stderrText;
  ASSERT_EQ(jsonNumber(scratch.read("before.json"), "activePlayer"), 2);
  const std::string after = scratch.read("after.json");
  ASSERT_EQ(jsonNumber(after, "playerCount"), 1);
  EXPECT_EQ(jsonNumber(after, "paddle2X"), 75);
  const std::string raw = scratch.read("after.bin");
  const std::vector<std::uint8_t> shot = test::readShot(scratch.path("after.png"));
  ASSERT_EQ(raw.size(), 64000U);
  ASSERT_EQ(shot.size(), 64000U);
  EXPECT_EQ(std::count(raw.begin(), raw.end(), 2), 0);
  EXPECT_EQ(std::count(shot.begin(), shot.end(), 2), 0);
}

TEST(HeadlessShown, AGameOfThreePlayersPlaysAsOnePlayer) {
  Scratch scratch;
  // The players question keeps the refused 3 when F1 comes while it is asked
  // again. With this clock the ball comes back off paddle 1 at 20.16 s.
  const auto run = scratch.run(
      "wait 100\nkey b\nwait 10\nkey 2\nwait 10\ntype 0\nkey Enter\nwait 100\nkey Esc\nwait 100\n"
      "key b\nwait 100\nkey 3\nwait 100\nkey F1\nwait 100\ntype 0\nkey Enter\nwait 100\nkey n\n"
      "wait 100\nstate start.json\nwait 19500\nstate after.json\nshot after.png\n",
      {"--clock", "10:33:00", "--tones", "tones.txt"});
  ASSERT_EQ(run.status, 0) << run.stderrText;
  ASSERT_EQ(jsonNumber(scratch.read("start.json"), "playerCount"), 3);
  ASSERT_NE(scratch.read("tones.txt").find(" 440 "), std::string::npos) << "no return";
  // The turn stays with the one paddle that is drawn, tested and steered, and the arrows keep its colour.
  EXPECT_EQ(jsonNumber(scratch.read("after.json"), "activePlayer"), 1);
  const std::vector<std::uint8_t> shot = test::readShot(scratch.path("after.png"));
  ASSERT_EQ(shot.size(), 64000U);
  EXPECT_GT(arrowPixels(shot, 1), 10);
  EXPECT_EQ(arrowPixels(shot, 2), 0);
}

}  // namespace
}  // namespace qx
