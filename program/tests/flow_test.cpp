// The program's flow in one process: start-up values, restarts that leave nothing behind, F8 at any moment.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "core/game.h"
#include "platform/program_end.h"
#include "program/program.h"
#include "tests/support/headless_run.h"
#include "tests/support/memory.h"
#include "tests/support/test_host.h"

namespace qx {
namespace {

// A host that runs one scripted action at the start of every frame.
class FrameHost : public test::TestHost {
 public:
  void frameBegins() override {
    ++frames;
    if (onFrame) onFrame(frames);
  }
  std::function<void(int)> onFrame;
  int frames = 0;
};

struct FlowTest : ::testing::Test {
  void SetUp() override {
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    previousDirectory = previous;
    ASSERT_EQ(::chdir(scratch.directory().c_str()), 0);
    host.dataDir = scratch.path("nodata");
  }
  void TearDown() override { ASSERT_EQ(::chdir(previousDirectory.c_str()), 0); }
  void pressNow(std::initializer_list<const char*> keys) {
    for (const char* key : keys) host.press(key);
  }
  test::Scratch scratch;
  std::string previousDirectory;
  FrameHost host;
  Platform platform{host};
};

TEST_F(FlowTest, StartUpValuesWhenTheFirstGameBegins) {
  GameState atFirstFrame;
  host.pressAt(0, "b");
  host.pressAt(1000, "1");
  host.pressAt(2000, "7");
  host.pressAt(2000, "\r");
  Game* running = nullptr;
  host.onFrame = [&](int frame) {
    if (frame != 1) return;
    atFirstFrame = running->state;
    host.press(scanKey(keys::f8Scan));
  };
  const int status = runProgram(platform, [&](Game& game) { running = &game; });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(atFirstFrame.playerCount, 1);
  EXPECT_EQ(atFirstFrame.delayCount, 84);
  EXPECT_FALSE(atFirstFrame.optionsSpeedOnly);
  EXPECT_EQ(atFirstFrame.score1, 0);
  EXPECT_EQ(atFirstFrame.score2, 0);
  EXPECT_EQ(atFirstFrame.ballX, 11);
  EXPECT_EQ(atFirstFrame.ballY, 10);
  EXPECT_EQ(atFirstFrame.ballZ, 95);
  EXPECT_EQ(atFirstFrame.ballVelZ, -2);
  EXPECT_EQ(atFirstFrame.activePlayer, 1);
  EXPECT_EQ(atFirstFrame.paddle1X, -75);
  EXPECT_EQ(atFirstFrame.paddle2X, 75);
}

TEST_F(FlowTest, RestartingPlayAHundredThousandTimesGrowsNeitherStackNorMemory) {
  constexpr int restarts = 100'000;
  // Where the stack stands at the start of a frame: one place for each way into
  // the frame loop, however often play starts again.
  std::set<std::uintptr_t> stackDepths;
  std::size_t memoryAtFirst = 0;
  std::size_t memoryAtLast = 0;
  host.pressAt(0, "b");
  host.pressAt(0, "2");
  host.pressAt(0, "0");
  host.pressAt(0, "\r");
  host.onFrame = [&](int frame) {
    int marker = 0;
    stackDepths.insert(reinterpret_cast<std::uintptr_t>(&marker));
    if (frame == 1000) memoryAtFirst = test::heapBytesInUse();
    if (frame == restarts) {
      memoryAtLast = test::heapBytesInUse();
      host.press(scanKey(keys::f8Scan));
      return;
    }
    // F1 during play, speed 0, keep the scores: play starts again at the
    // set-up of the play screen; every few frames the scores are reset instead.
    host.press(scanKey(keys::f1Scan));
    pressNow({"0", "\r", frame % 3 == 0 ? "y" : "n"});
  };
  EXPECT_EQ(runProgram(platform), 0);
  EXPECT_EQ(host.frames, restarts);
  EXPECT_LE(stackDepths.size(), 3U);
  EXPECT_LE(memoryAtLast, memoryAtFirst + 4096);
}

TEST_F(FlowTest, F8EndsTheProgramAtEveryStage) {
  const struct {
    const char* name;
    std::vector<const char*> keys;
  } stages[] = {
      {"menu", {}},
      {"instruction page", {"i"}},
      {"players question", {"b"}},
      {"speed prompt", {"b", "2"}},
      {"play", {"b", "2", "0", "\r"}},
  };
  for (const auto& stage : stages) {
    FrameHost stageHost;
    stageHost.dataDir = host.dataDir;
    Platform stagePlatform(stageHost);
    std::int64_t at = 0;
    for (const char* key : stage.keys) stageHost.pressAt(at += 1000, key);
    stageHost.pressAt(at + 1000, scanKey(keys::f8Scan));
    EXPECT_EQ(runProgram(stagePlatform), 0) << stage.name;
    EXPECT_EQ(stageHost.endStatus, 0) << stage.name;
    EXPECT_LE(stageHost.nowUs(), at + 1000 + 300'000) << stage.name;  // at once, not after a further key
  }
}

}  // namespace
}  // namespace qx
