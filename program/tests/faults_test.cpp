// Faults end the program in order: an F1 at the last check point of start-up, and exceptions nothing else catches.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/game.h"
#include "hosts/headless/headless_host.h"
#include "platform/files.h"
#include "platform/program_end.h"
#include "platform/text_grid.h"
#include "program/program.h"
#include "tests/support/headless_run.h"
#include "tests/support/test_host.h"

namespace qx {
namespace {

// A host that lets a test act whenever the game takes in input or begins a frame.
class WatchingHost : public test::TestHost {
 public:
  void pumpInput() override {
    if (onInput) onInput();
  }
  void frameBegins() override {
    ++frames;
    if (onFrame) onFrame();
  }
  std::function<void()> onInput;
  std::function<void()> onFrame;
  int frames = 0;
};

// The game runs in a scratch directory that holds a title file.
struct FaultsTest : ::testing::Test {
  void SetUp() override {
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    previousDirectory = previous;
    ASSERT_EQ(::chdir(scratch.directory().c_str()), 0);
    host.dataDir = scratch.path("nodata");
    // Menu: begin, two players, speed 0.
    host.pressAt(0, "b");
    host.pressAt(1000, "2");
    host.pressAt(2000, "0");
    host.pressAt(2000, "\r");
  }
  void TearDown() override { ASSERT_EQ(::chdir(previousDirectory.c_str()), 0); }
  test::Scratch scratch;
  std::string previousDirectory;
  WatchingHost host;
  Platform platform{host};
};

TEST_F(FaultsTest, AnF1AtTheCheckPointBeforeThePlaySpritesLoadWaitsForThem) {
  Game* game = nullptr;
  bool pressedBeforeTheLoad = false;
  bool labelsLoadedAtFirstFrame = false;
  // The first input the game takes once the start-up options are over is the
  // check point just before sprites 10 to 15 load: F1 lands there.
  host.onInput = [&] {
    if (game == nullptr || game->state.optionsSpeedOnly || pressedBeforeTheLoad) return;
    pressedBeforeTheLoad = game->sprites.arrays[10].empty();
    host.press(scanKey(keys::f1Scan));
    // The options it brings up: speed 0, and reset the scores.
    host.pressAt(host.nowUs() + 1000, "0");
    host.pressAt(host.nowUs() + 1000, "\r");
    host.pressAt(host.nowUs() + 2000, "y");
  };
  host.onFrame = [&] {
    if (host.frames != 1) return;
    labelsLoadedAtFirstFrame = !game->sprites.arrays[10].empty() && !game->sprites.arrays[15].empty();
    host.press(scanKey(keys::f8Scan));
  };
  const int status = runProgram(platform, [&](Game& created) { game = &created; });
  ASSERT_TRUE(pressedBeforeTheLoad) << "F1 did not land before the load";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(host.endStatus, 0);
  EXPECT_TRUE(labelsLoadedAtFirstFrame);
}

TEST_F(FaultsTest, AnExceptionNothingElseCatchesEndsTheProgramThroughTheHost) {
  const struct {
    const char* name;
    std::function<void()> fault;
    const char* says;
  } cases[] = {
      {"no memory", [] { throw std::bad_alloc(); }, "bad_alloc"},
      {"a standard exception", [] { throw std::runtime_error("the court is gone"); }, "the court is gone"},
      {"a file error outside the title", [] { throw FileError{fileErrors::illegalFunctionCall}; },
       "file error 5 (Illegal function call)"},
      {"anything else", [] { throw 42; }, "unknown type"},
  };
  for (const auto& c : cases) {
    WatchingHost faulty;
    faulty.dataDir = host.dataDir;
    for (const char* key : {"b", "2", "0", "\r"}) faulty.pressAt(0, key);
    faulty.onFrame = [&] {
      if (faulty.frames == 3) c.fault();
    };
    Platform faultyPlatform(faulty);
    testing::internal::CaptureStderr();
    const int status = runProgram(faultyPlatform);
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, internalErrorStatus) << c.name;
    EXPECT_EQ(faulty.endStatus, internalErrorStatus) << c.name;
    EXPECT_EQ(faulty.endLine.rfind("quorvix: internal error: ", 0), 0U) << faulty.endLine;
    EXPECT_NE(faulty.endLine.find(c.says), std::string::npos) << faulty.endLine;
    // One line on stderr, the same the host was given.
    EXPECT_EQ(stderrText, faulty.endLine + "\n") << c.name;
  }
}

TEST_F(FaultsTest, TheHeadlessHostWritesItsEndFilesOnAFaultToo) {
  std::vector<headless::Command> script;
  for (const char* name : {"b", "2", "0", "Enter"}) {
    headless::Command key;
    key.kind = headless::CommandKind::key;
    key.keys.push_back(headless::keyFromName(name));
    script.push_back(key);
  }
  headless::Command frames;
  frames.kind = headless::CommandKind::frames;
  frames.count = 10;
  script.push_back(frames);
  headless::Options options;
  options.dataDirectory = scratch.path("nodata");
  options.endTextPath = scratch.path("end.txt");
  headless::HeadlessHost headlessHost(std::move(script), options);
  Platform headlessPlatform(headlessHost);
  headlessHost.setFrameObserver([&headlessHost] {
    if (headlessHost.framesBegun() == 3) throw std::runtime_error("lost the ball");
  });
  testing::internal::CaptureStderr();
  const int status = runProgram(headlessPlatform, [&headlessHost](Game&) { headlessHost.start(); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorvix: internal error: lost the ball\n");
  EXPECT_EQ(status, internalErrorStatus);
  // The end text is written as at any end: the screen as it stands.
  EXPECT_EQ(scratch.read("end.txt"), textGridUtf8(headlessPlatform.screen().pixels()));
}

}  // namespace
}  // namespace qx
