// The platform on a host: score form, keyboard and event keys, tones, pacing, the picture rule, random numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/pacing.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "platform/text_grid.h"
#include "tests/support/test_host.h"

namespace qx {
namespace {

// The host's clock counts microseconds; this turns milliseconds into them.
constexpr std::int64_t ms = 1000;

struct PlatformTest : ::testing::Test {
  // Declared before platform, which is built on it and so has to be destroyed first.
  test::TestHost host;
  Platform platform{host};
};

TEST_F(PlatformTest, PrintNumber2RightAlignsInTwoCellsAndEndsTheLine) {
  // A number too wide for the two cells is printed whole behind a percent sign, and 6.5 is rounded
  // up to 7.
  const std::pair<float, const char*> cases[] = {{7, " 7"}, {21, "21"}, {123, "%123"}, {0, " 0"}, {6.5F, " 7"}};
  for (auto [value, expected] : cases) {
    platform.clearScreen();
    platform.printNumber2(3, 5, value);
    // Four cells are read and the expected text is padded to match, so stray characters after the
    // number would fail too.
    EXPECT_EQ(readText(platform.screen().pixels(), 3, 5, 4),
              std::string(expected) + std::string(4 - std::strlen(expected), ' '))
        << value;
    EXPECT_EQ(platform.screen().cursorRow(), 4);
    EXPECT_EQ(platform.screen().cursorColumn(), 1);
  }
}

TEST_F(PlatformTest, TypeAheadHoldsFifteenKeystrokesAndFlushEmptiesIt) {
  // Twenty keys, 'a' to 't', are pressed but fifteen fit, 'a' to 'o'. The first poll takes "a",
  // which leaves fourteen for the loop below.
  for (int i = 0; i < 20; ++i) host.press(std::string(1, static_cast<char>('a' + i)));
  EXPECT_EQ(platform.pollKey(), "a");
  std::string rest;
  for (std::string key = platform.pollKey(); !key.empty(); key = platform.pollKey()) rest += key;
  EXPECT_EQ(rest, "bcdefghijklmno");  // the sixteenth and later were dropped
  host.press("x");
  host.press(scanKey(keys::upScan));
  platform.flushKeyBuffer();
  EXPECT_EQ(platform.pollKey(), "");
}

TEST_F(PlatformTest, LeavingPlayForAQuestionDropsPlaysTypeAheadButKeepsWhatCameAfterF1) {
  // The handler does nothing; arming is what makes F1 an event key here instead of a keystroke in
  // the queue.
  platform.armEventKey(EventKey::f1, [] {});
  const std::string f1 = scanKey(keys::f1Scan);
  struct Case {
    const char* name;
    std::vector<std::string> atAPrompt;  // typed before play
    std::vector<std::string> inPlay;
    std::string left;  // what the question then finds
  };
  const Case cases[] = {
      {"a paddle key's repeats", {}, {"d", "d", "d"}, ""},
      {"the keys after F1 are the options'", {}, {"d", f1, "7", "\r"}, "7\r"},
      {"an F1 before play marks nothing of play's", {f1}, {"d", "d"}, ""},
  };
  for (const Case& c : cases) {
    // Each case starts at a question with an empty queue, so nothing left by the case before can
    // be counted.
    platform.setKeyWait(KeyWait::gameSpeed);
    platform.flushKeyBuffer();
    for (const std::string& key : c.atAPrompt) host.press(key);
    platform.setKeyWait(KeyWait::twoPlayersFirst);
    for (const std::string& key : c.inPlay) host.press(key);
    // This change from play to a question is what drops keys: of "d", F1, "7" and Enter, only the
    // last two are left, as they came after F1.
    platform.setKeyWait(KeyWait::gameSpeed);
    std::string left;
    for (std::string key = platform.pollKey(); !key.empty(); key = platform.pollKey()) left += key;
    EXPECT_EQ(left, c.left) << c.name;
  }
  // From one question to another, what was typed ahead stays.
  host.press("2");
  platform.setKeyWait(KeyWait::yesNo);
  EXPECT_EQ(platform.pollKey(), "2");
}

TEST(PlatformRules, UnderTheFirstRulesAQuestionTakesPlaysTypeAhead) {
  // A recording of the first rules plays back as it was made: a key typed in
  // play that no frame took answers the question that ends play.
  test::TestHost host;
  // Set before the Platform is built, which is why this test makes its own host: the fixture would
  // already have built one.
  host.machineRules = MachineRules::first;
  Platform platform{host};
  platform.setKeyWait(KeyWait::twoPlayersFirst);
  host.press("d");
  platform.setKeyWait(KeyWait::gameSpeed);
  EXPECT_EQ(platform.pollKey(), "d");
}

TEST_F(PlatformTest, AnUnarmedFunctionKeyIsAnOrdinaryKeystroke) {
  host.press(scanKey(keys::f1Scan));
  EXPECT_EQ(platform.pollKey(), scanKey(keys::f1Scan));
  platform.armEventKey(EventKey::f1, [] {});
  host.press(scanKey(keys::f1Scan));
  // Once armed, the key no longer enters the keystroke queue; it is only marked pending until a
  // check point.
  EXPECT_EQ(platform.pollKey(), "");
  EXPECT_TRUE(platform.keyboard().pending(EventKey::f1));
}

TEST_F(PlatformTest, EventKeyRunsAtTheNextCheckPointOnly) {
  int runs = 0;
  platform.armEventKey(EventKey::f1, [&] { ++runs; });
  host.press(scanKey(keys::f1Scan));
  EXPECT_EQ(runs, 0);
  platform.checkPoint();
  EXPECT_EQ(runs, 1);
  // The first check point used up the pending press, so this one finds nothing to run.
  platform.checkPoint();
  EXPECT_EQ(runs, 1);
}

TEST_F(PlatformTest, SecondF1DuringItsHandlerRunsOnceAfterIt) {
  std::vector<int> order;
  int depth = 0;
  platform.armEventKey(EventKey::f1, [&] {
    // A handler run inside itself would record 2 here, so two entries of 1 mean two runs one after
    // the other.
    order.push_back(++depth);
    // Only the first run presses the key again; otherwise each run would leave another one
    // pending.
    if (order.size() == 1) {
      host.press(scanKey(keys::f1Scan));
      // Two presses while the key is suspended leave a single pending event, so order ends with
      // two entries and not three.
      host.press(scanKey(keys::f1Scan));
      platform.checkPoint();  // suspended: not run inside itself
      EXPECT_EQ(platform.keyboard().state(EventKey::f1), EventKeyState::suspended);
    }
    --depth;
  });
  host.press(scanKey(keys::f1Scan));
  platform.checkPoint();
  EXPECT_EQ(order, std::vector<int>{1});
  platform.checkPoint();
  EXPECT_EQ(order, (std::vector<int>{1, 1}));
  platform.checkPoint();
  EXPECT_EQ(order.size(), 2U);
}

TEST_F(PlatformTest, F8DuringTheF1HandlerEndsTheProgram) {
  platform.armEventKey(EventKey::f8, [&] { platform.leaveProgram(); });
  platform.armEventKey(EventKey::f1, [&] {
    host.press(scanKey(keys::f8Scan));
    // The F8 handler ends the program by throwing ProgramEnd, which passes through this handler
    // and the outer check point to the catch below.
    platform.checkPoint();
    ADD_FAILURE() << "the F1 handler went on after F8";
  });
  host.press(scanKey(keys::f1Scan));
  try {
    platform.checkPoint();
    ADD_FAILURE() << "the program did not end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
  EXPECT_EQ(host.endStatus, 0);
}

TEST_F(PlatformTest, AHandlerThatUnwindsLeavesItsKeyArmed) {
  struct Restart {};
  platform.armEventKey(EventKey::f1, [] { throw Restart{}; });
  host.press(scanKey(keys::f1Scan));
  EXPECT_THROW(platform.checkPoint(), Restart);
  // The handler never returned normally, so the key has to be taken out of the suspended state
  // during unwinding, or F1 would stay dead after a restart.
  EXPECT_EQ(platform.keyboard().state(EventKey::f1), EventKeyState::armed);
}

TEST_F(PlatformTest, HeldEventsWaitUntilReleased) {
  int runs = 0;
  platform.armEventKey(EventKey::f1, [&] { ++runs; });
  platform.holdEvents();
  // A press while events are held is remembered, not lost: the check point after the release runs
  // it.
  host.press(scanKey(keys::f1Scan));
  platform.checkPoint();
  EXPECT_EQ(runs, 0);
  platform.releaseEvents();
  platform.checkPoint();
  EXPECT_EQ(runs, 1);
}

TEST_F(PlatformTest, ASecondToneStartsWhenTheFirstHasEnded) {
  // Starts at 0 and returns at once. The second call waits until 54945 before its tone starts, and
  // the beep waits for that one to end at 82418, which is where the clock stops. Half a tick is
  // 27472.5 microseconds, rounded up.
  platform.playTone(440, 1);
  platform.playTone(880, 0.5F);
  platform.beep();
  ASSERT_EQ(host.tones.size(), 3U);
  EXPECT_EQ(host.tones[0].startUs, 0);
  EXPECT_EQ(host.tones[0].durationUs, 54945);  // 1 / 18.2 s
  EXPECT_EQ(host.tones[1].startUs, 54945);
  EXPECT_EQ(host.tones[1].durationUs, 27473);
  EXPECT_EQ(host.tones[2].startUs, 54945 + 27473);
  EXPECT_EQ(host.tones[2].frequencyHz, 800);
  EXPECT_FLOAT_EQ(host.tones[2].durationTicks, 4);
  // playTone returns at once: the program goes on while the last one sounds.
  EXPECT_EQ(host.nowUs(), 54945 + 27473);
}

TEST_F(PlatformTest, AFrameLastsItsWorkTimePlusOneMillisecondPerTurn) {
  platform.frameBegins();
  platform.frameDelay(0);
  EXPECT_EQ(host.nowUs(), pacing::frameWorkMs * ms);
  platform.frameBegins();
  platform.frameDelay(180);
  EXPECT_EQ(host.nowUs(), (2 * pacing::frameWorkMs + 180) * ms);
}

TEST_F(PlatformTest, AWaitForAToneInAFrameMakesTheFrameLongerByTheWait) {
  platform.frameBegins();
  platform.playTone(220, 2);  // 110 ms
  platform.playTone(110, 2);  // waits for the first
  EXPECT_EQ(host.nowUs(), 109890);
  // The delay adds its work time and turns after the wait for the first tone; the wait is not
  // taken off them.
  platform.frameDelay(6);
  EXPECT_EQ(host.nowUs(), 109890 + (pacing::frameWorkMs + 6) * ms);  // the wait is part of the frame's work
}

TEST_F(PlatformTest, PictureIsHeldThroughAFrameAndShownWhileWaitingForKeys) {
  platform.clearScreen();
  platform.frameBegins();
  platform.drawLine(0, 0, 10, 0, 3);
  platform.showPicture();  // the ball is drawn
  // Erases the line on the screen only. The host must go on showing colour 3 at x = 5 of the top
  // row until a key is waited for.
  platform.drawLine(0, 0, 10, 0, 0);
  platform.playTone(880, 0.5F);
  platform.playTone(880, 0.5F);  // a wait inside the frame
  EXPECT_EQ(host.shown[5], 3);
  platform.frameDelay(0);
  EXPECT_EQ(host.shown[5], 3);
  // The key comes 5 ms later, so waitForKey has to wait, and showing the screen is part of that
  // wait.
  host.pressAt(host.nowUs() + 5 * ms, "k");
  EXPECT_EQ(platform.waitForKey(), "k");
  EXPECT_EQ(host.shown[5], 0);  // a prompt shows the screen as it stands
}

// What the host was shown and when: an arrow at (5, 0), two flash lines at (5, 5) and (5, 7).
struct Shown {
  std::int64_t atUs;
  int arrow, lineA, lineB;
  // Lets whole logs be compared with the expected ones; the operator<< below makes a mismatch
  // readable in the test's output.
  bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << "{" << s.atUs << ": " << s.arrow << s.lineA << s.lineB << "}";
}

struct FlashPictureTest : PlatformTest {
  FlashPictureTest() {
    host.onShow = [this] {
      // Rows are 320 pixels wide, so the pixel at (5, 7) is at 7 * 320 + 5 = 2245.
      log.push_back({host.nowUs(), host.shown[5], host.shown[5 * 320 + 5], host.shown[7 * 320 + 5]});
    };
  }
  // A frame's picture with its arrow, the arrow erased after it is shown.
  void showFrame() {
    platform.frameBegins();
    platform.drawLine(0, 0, 10, 0, 3);
    platform.showPicture();
    platform.drawLine(0, 0, 10, 0, 0);
  }
  void flash(int row) {
    platform.drawLine(0, row, 10, row, 1);
    platform.showFlash();
    // Erased straight after it is shown, so the next picture taken from the screen no longer has
    // this line.
    platform.drawLine(0, row, 10, row, 0);
  }
  std::vector<Shown> log;
};

TEST_F(FlashPictureTest, AFlashIsUpForOneRefreshThenTheFramesPictureComesBack) {
  showFrame();
  flash(5);
  platform.playTone(880, 0.5F);
  platform.frameDelay(180);
  // The flash picture has no arrow, because showFrame had erased it already. The third entry has
  // it again, so it must come from the picture kept earlier and not from the screen.
  const std::vector<Shown> expected = {{0, 3, 0, 0}, {0, 0, 1, 0}, {pacing::flashShownUs, 3, 0, 0}};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(platform.screen().pixel(5, 0), 0);  // the screen itself keeps its drawing order
  // 40 ms of frame work and 180 turns: neither the flash nor the single tone makes the frame
  // longer.
  EXPECT_EQ(host.nowUs(), 220 * ms);
}

TEST_F(FlashPictureTest, FlashesFollowOneAnotherAndAPromptMeanwhileComesAfterThem) {
  showFrame();
  flash(5);
  flash(7);
  host.pressAt(50 * ms, "k");
  EXPECT_EQ(platform.waitForKey(), "k");
  // Checked first, because the slice below would run past the end of a shorter log. Pictures after
  // the fourth are left open.
  ASSERT_GE(log.size(), 4U);
  const std::int64_t refresh = pacing::flashShownUs;
  // The second flash waits for the first to have its refresh, and the prompt's picture, with
  // everything erased, waits for both.
  const std::vector<Shown> expected = {{0, 3, 0, 0}, {0, 0, 1, 0}, {refresh, 0, 0, 1}, {2 * refresh, 0, 0, 0}};
  EXPECT_EQ(std::vector<Shown>(log.begin(), log.begin() + 4), expected);
}

TEST_F(PlatformTest, WaitForKeyPollsEveryMillisecondWithACheckPointEachTime) {
  int checks = 0;
  platform.armEventKey(EventKey::f1, [&] { ++checks; });
  host.pressAt(3 * ms, scanKey(keys::f1Scan));
  host.pressAt(10 * ms, "z");
  EXPECT_EQ(platform.waitForKey(), "z");
  EXPECT_EQ(checks, 1);
  // The clock stops exactly when "z" arrives, so neither the polling nor the F1 handler adds time.
  EXPECT_EQ(host.nowUs(), 10 * ms);
}

TEST_F(PlatformTest, PauseLastsOneMillisecondPerTurn) {
  platform.pause(pacing::missPauseTurns);
  EXPECT_EQ(host.nowUs(), 2000 * ms);
}

TEST(Random, SameSeedSameSequenceInRangeAndExactInFloat) {
  Random a;
  Random b;
  a.seed(1234);
  b.seed(1234);
  std::set<int> steps;
  for (int i = 0; i < 10000; ++i) {
    const float value = a.next();
    // Exact equality is meant: the same seed must give the same bits, not merely close values.
    ASSERT_EQ(value, b.next());
    ASSERT_GE(value, 0.0F);
    ASSERT_LT(value, 1.0F);
    // 16777216 is 2 to the 24th, the precision of a float, so each value must be a whole number of
    // such steps and nothing is lost to rounding.
    ASSERT_EQ(value * 16777216.0F, std::floor(value * 16777216.0F));
    // Maps [0, 1) to the whole numbers from -5 to 5: 0.5 gives 6.5, then 6, then 0. Over 10000
    // draws each of the eleven must turn up.
    steps.insert(static_cast<int>(std::floor(value * 11 + 1)) - 6);
  }
  EXPECT_EQ(steps, (std::set<int>{-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5}));
  b.seed(1235);
  // Seeded again, as a is 10000 draws along, so that the first values of two neighbouring seeds
  // are compared.
  a.seed(1234);
  EXPECT_NE(a.next(), b.next());
}

}  // namespace
}  // namespace qx
