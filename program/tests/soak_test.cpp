// A million frames on the headless host under a stream of random keystrokes: the game keeps running, its invariants
// hold.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "core/game.h"
#include "hosts/headless/headless_host.h"
#include "program/program.h"
#include "tests/support/headless_run.h"
#include "tests/support/memory.h"

namespace qx {
namespace {

constexpr long frameTarget = 1'000'000;

bool whole(float value) { return value == std::floor(value); }

// A script of random keystrokes at random moments, enough for a million frames
// and the prompts between them: mostly paddle keys of both players, the
// answers of every prompt, now and then Esc or F1; never F8.
std::vector<headless::Command> randomKeyScript() {
  static const char* const paddleKeys[] = {"a", "A", "d", "D", "w", "W", "x", "X", "j", "J", "l", "L", "i", "I", ","};
  static const char* const answers[] = {"i",     "I",         "b",    "B", "1", "2", "0", "3", "5",    "9",
                                        "Enter", "Backspace", "Left", "y", "Y", "n", "N", "q", "Space"};
  std::minstd_rand random(20261220);
  std::vector<headless::Command> script;
  std::int64_t programMs = 0;
  // A frame lasts 40 ms at speed 0 and up to 220 ms at speed 15.
  while (programMs < std::int64_t{220} * frameTarget) {
    headless::Command wait;
    wait.kind = headless::CommandKind::wait;
    wait.count = 1 + random() % 400;
    programMs += wait.count;
    script.push_back(wait);
    const unsigned roll = random() % 1000;
    const char* name = roll < 3     ? "Esc"
                       : roll < 6   ? "F1"
                       : roll < 700 ? paddleKeys[random() % std::size(paddleKeys)]
                                    : answers[random() % std::size(answers)];
    headless::Command key;
    key.kind = headless::CommandKind::key;
    key.keys.push_back(headless::keyFromName(name));
    script.push_back(key);
  }
  return script;
}

struct Watch {
  Game* game = nullptr;
  long frames = 0;
  std::vector<std::string> violations;
  // Where the stack stands at the start of a frame: one place for each way
  // into the frame loop, however long the game runs.
  std::set<std::uintptr_t> stackDepths;
  std::size_t memoryAtStart = 0;
  std::size_t memoryAtEnd = 0;
  // What the run went through: both kinds of game, and won matches.
  std::set<float> playerCounts;
  long framesOfWonMatches = 0;

  void frame() {
    ++frames;
    checkInvariants(game->state);
    playerCounts.insert(game->state.playerCount);
    framesOfWonMatches += game->state.matchOver ? 1 : 0;
    int marker = 0;
    stackDepths.insert(reinterpret_cast<std::uintptr_t>(&marker));
    if (frames == 1000) memoryAtStart = test::heapBytesInUse();
    if (frames == frameTarget) {
      memoryAtEnd = test::heapBytesInUse();
      game->platform.keyboard().press(scanKey(keys::f8Scan));
    }
  }

  void checkInvariants(const GameState& s) {
    auto fail = [&](const char* what) {
      if (violations.size() < 10) violations.push_back("frame " + std::to_string(frames) + ": " + what);
    };
    if (s.activePlayer != 1 && s.activePlayer != 2) fail("activePlayer");
    // A refused digit of the players question may be carried into play by F1.
    if (!whole(s.playerCount) || s.playerCount < 0 || s.playerCount > 9) fail("playerCount");
    if (!whole(s.ballZ) || static_cast<int>(s.ballZ) % 2 == 0 || s.ballZ < 13 || s.ballZ > 97) fail("ballZ");
    if (s.ballVelZ != 2 && s.ballVelZ != -2) fail("ballVelZ");
    if (!whole(s.ballX) || !whole(s.ballY) || !whole(s.ballVelX) || !whole(s.ballVelY)) fail("ball not whole");
    if (std::fabs(s.ballVelX) > 6 || std::fabs(s.ballVelY) > 6) fail("ball step");
    for (const float x : {s.paddle1X, s.paddle2X})
      if (!whole(x) || x < -114 || x > 114) fail("paddle x");
    for (const float y : {s.paddle1Y, s.paddle2Y})
      if (!whole(y) || y < -49 || y > 49) fail("paddle y");
    if (s.delayCount < 0 || s.delayCount > 180) fail("delayCount");
    if (!whole(s.score1) || !whole(s.score2) || s.score1 < 0 || s.score2 < 0) fail("scores");
    if (s.playerCount == 1 && s.score1 > 99) fail("miss count past 99");
  }
};

TEST(Soak, AMillionFramesOfRandomKeys) {
  test::Scratch scratch;
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(scratch.directory().c_str()), 0);
  headless::Options options;
  options.dataDirectory = scratch.path("nodata");
  headless::HeadlessHost host(randomKeyScript(), options);
  Platform platform(host);
  Watch watch;
  const int status = runProgram(platform, [&](Game& game) {
    watch.game = &game;
    host.setFrameObserver([&watch] { watch.frame(); });
    host.start();
  });
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(watch.frames, frameTarget);
  EXPECT_TRUE(watch.violations.empty()) << watch.violations.front();
  EXPECT_LE(watch.stackDepths.size(), 4U);
  EXPECT_TRUE(watch.playerCounts.count(1) == 1 && watch.playerCounts.count(2) == 1);
  EXPECT_GT(watch.framesOfWonMatches, 0);
  EXPECT_LE(watch.memoryAtEnd, watch.memoryAtStart + 4096);
}

}  // namespace
}  // namespace qx
