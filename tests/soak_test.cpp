// A million frames of play under a stream of random keystrokes: the game keeps running, its invariants hold.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "core/flow.h"
#include "core/game.h"
#include "tests/support/headless_run.h"
#include "tests/support/memory.h"
#include "tests/support/test_host.h"

namespace qx {
namespace {

bool whole(float value) { return value == std::floor(value); }

// Keys during play (mostly paddle keys, now and then Esc or F1) and keys at
// the prompts (answers of every prompt, and F1); never F8.
class RandomKeysHost : public test::TestHost {
 public:
  static constexpr long frameTarget = 1'000'000;

  void frameBegins() override {
    ++frames;
    if (game != nullptr) checkInvariants(game->state);
    int marker = 0;
    stackDepths.insert(reinterpret_cast<std::uintptr_t>(&marker));
    if (frames == 1000) memoryAtStart = test::heapBytesInUse();
    if (frames >= frameTarget) {
      memoryAtEnd = test::heapBytesInUse();
      press(scanKey(keys::f8Scan));
      return;
    }
    const unsigned roll = random() % 10000;
    if (roll < 2) {
      press(std::string(1, keys::escape));
    } else if (roll < 4) {
      press(scanKey(keys::f1Scan));
    } else if (roll < 4000) {
      static const char* const paddleKeys[] = {"a", "A", "d", "D", "w", "W", "x", "X",
                                               "j", "J", "l", "L", "i", "I", ","};
      press(paddleKeys[random() % std::size(paddleKeys)]);
    }
  }

  // Tones are counted, not kept, so that the host itself does not grow.
  void startTone(int, float, std::int64_t, std::int64_t) override { ++tonesSounded; }

  void idleUntilUs(std::int64_t untilUs) override {
    if (random() % 20 == 0) {
      static const char* const answers[] = {"i",  "I",  "b", "B", "1", "2", "0", "3",    "5", "9",
                                            "\r", "\b", "y", "Y", "n", "N", "q", "\x1b", " "};
      if (random() % 50 == 0) {
        press(scanKey(keys::f1Scan));
      } else {
        press(answers[random() % std::size(answers)]);
      }
    }
    waitUntilUs(untilUs);
  }

  void checkInvariants(const GameState& s) {
    auto fail = [&](const char* what) {
      if (violations.size() < 10) violations.push_back("frame " + std::to_string(frames) + ": " + what);
    };
    if (s.activePlayer != 1 && s.activePlayer != 2) fail("activePlayer");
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

  std::minstd_rand random{20261220};
  Game* game = nullptr;
  long frames = 0;
  long tonesSounded = 0;
  std::vector<std::string> violations;
  // Where the stack stands at the start of a frame: one place for each way
  // into the frame loop, however long the game runs.
  std::set<std::uintptr_t> stackDepths;
  std::size_t memoryAtStart = 0;
  std::size_t memoryAtEnd = 0;
};

TEST(Soak, AMillionFramesOfRandomKeys) {
  test::Scratch scratch;
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(scratch.directory().c_str()), 0);
  RandomKeysHost host;
  host.dataDir = scratch.path("nodata");
  host.limitUs = std::int64_t{48} * 3600 * 1'000'000;
  Platform platform(host);
  const int status = runProgram(platform, [&](Game& game) { host.game = &game; });
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(host.frames, RandomKeysHost::frameTarget);
  EXPECT_GT(host.tonesSounded, 0);
  EXPECT_TRUE(host.violations.empty()) << host.violations.front();
  EXPECT_LE(host.stackDepths.size(), 4U);
  EXPECT_LE(host.memoryAtEnd, host.memoryAtStart + 4096);
}

}  // namespace
}  // namespace qx
