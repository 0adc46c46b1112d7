// The platform's schedule on a host that wakes late: program time is each wait's end, keys enter only in waits.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/pacing.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "platform/timeline.h"

namespace qx {
namespace {

constexpr std::int64_t ms = 1000;

// Every wait wakes lateUs after its end; a key poll's idle time runs idleLateUs
// on unless a key comes first, which the host notices 1.5 ms late. Keys come by the host's clock: inside a wait, or
// given by the test while the game computes (pumpInput).
class LateHost : public Host {
 public:
  void attach(Platform& platform) override { platform_ = &platform; }
  std::int64_t nowUs() override { return clockUs; }
  void waitUntilUs(std::int64_t untilUs) override {
    if (endAsked && endInWaits) throw ProgramEnd{143};
    passTo(std::max(clockUs, untilUs) + lateUs);
  }
  void idleUntilUs(std::int64_t untilUs) override {
    const std::int64_t wakeUs = std::max(clockUs, untilUs) + idleLateUs;
    passTo(!keys.empty() && keys.front().first < wakeUs ? std::max(untilUs, keys.front().first + 1'500) : wakeUs);
  }
  void pumpInput() override {
    for (const std::string& key : between) platform_->enterKey(key);
    between.clear();
    if (endAsked && !endInWaits) throw ProgramEnd{143};
  }
  void showPicture(const GraphicsScreen&) override {}
  void startTone(int, float, std::int64_t startUs, std::int64_t) override { toneStarts.push_back(startUs); }
  TimeOfDay timeOfDay() override { return {23, 59, 58}; }
  std::string dataDirectory() override { return "."; }
  void programEnds(int, const std::string&) override {}

  std::int64_t clockUs = 0;
  std::int64_t lateUs = 7 * ms;
  std::int64_t idleLateUs = 0;
  std::vector<std::pair<std::int64_t, std::string>> keys;  // by host time, in order
  std::vector<std::string> between;
  bool endAsked = false;
  bool endInWaits = false;
  std::vector<std::int64_t> toneStarts;

 private:
  void passTo(std::int64_t us) {
    while (!keys.empty() && keys.front().first <= us) {
      clockUs = std::max(clockUs, keys.front().first);
      platform_->enterKey(keys.front().second);
      keys.erase(keys.begin());
    }
    clockUs = std::max(clockUs, us);
  }
  Platform* platform_ = nullptr;
};

struct Entries : TimelineWatcher {
  void keyEntered(std::int64_t atUs, const std::string& key) override { keys.emplace_back(atUs, key); }
  void secondReached(std::int64_t atUs) override { seconds.push_back(atUs); }
  void waitEnded(std::int64_t fromUs, std::int64_t toUs) override { waits.emplace_back(fromUs, toUs); }
  std::vector<std::pair<std::int64_t, std::string>> keys;
  std::vector<std::int64_t> seconds;
  std::vector<std::pair<std::int64_t, std::int64_t>> waits;
};

struct ScheduleTest : ::testing::Test {
  LateHost host;
  Platform platform{host};
  Entries entries;
  void SetUp() override { platform.setTimelineWatcher(&entries); }
};

TEST_F(ScheduleTest, ProgramTimeIsEachWaitsEndHoweverLateTheHostWoke) {
  for (int frame = 1; frame <= 3; ++frame) {
    platform.frameBegins();
    platform.frameDelay(1);
    EXPECT_EQ(platform.programTimeUs(), frame * 41 * ms);
  }
  // The host is one late wake behind, never more: the lateness does not add up.
  EXPECT_EQ(host.clockUs, 3 * 41 * ms + host.lateUs);
  platform.pause(5);
  EXPECT_EQ(platform.programTimeUs(), 128 * ms);
  // A tone that waits for the last one follows it on program time.
  platform.playTone(440, 9.1F);
  platform.playTone(440, 9.1F);
  EXPECT_EQ(host.toneStarts, (std::vector<std::int64_t>{128 * ms, 628 * ms}));
  // The time of day is the start's plus program time (23:59:58 + 0.628 s, rounded).
  EXPECT_EQ(platform.timeOfDay().seconds, 59);
}

TEST_F(ScheduleTest, AKeyGivenWhileTheGameComputesEntersAtTheNextWait) {
  host.between = {"a"};
  EXPECT_EQ(platform.pollKey(), "");
  platform.checkPoint();
  EXPECT_EQ(platform.pollKey(), "");
  // In the wait: at a time inside it, before a key the host gives there, which
  // is held to the wait's end however late the host saw it.
  host.keys = {{25 * ms, "b"}};
  platform.pause(20);
  EXPECT_EQ(platform.pollKey(), "a");
  EXPECT_EQ(platform.pollKey(), "b");
  ASSERT_EQ(entries.keys.size(), 2U);
  EXPECT_GT(entries.keys[0].first, 0);
  EXPECT_LE(entries.keys[0].first, 20 * ms);
  EXPECT_EQ(entries.keys[1], (std::pair<std::int64_t, std::string>{20 * ms, "b"}));
  EXPECT_EQ(entries.waits, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 20 * ms}}));
}

TEST_F(ScheduleTest, AnIdlePollThatSleptOnEndsAtThePollAfterItsFirstKey) {
  host.lateUs = 0;
  host.idleLateUs = 40 * ms;
  host.keys = {{12'300, "x"}, {13'500, "y"}};
  EXPECT_EQ(platform.waitForKey(), "x");
  EXPECT_EQ(platform.programTimeUs(), 13 * ms);
  // The second key came in the same idle time: it has that poll's time at most.
  EXPECT_EQ(entries.keys, (std::vector<std::pair<std::int64_t, std::string>>{{12'300, "x"}, {13 * ms, "y"}}));
  EXPECT_EQ(platform.pollKey(), "y");
  // With no key the idle time ends at a poll too, as polling all along would have.
  host.keys = {{200 * ms, "z"}};
  EXPECT_EQ(platform.waitForKey(), "z");
  EXPECT_EQ(platform.programTimeUs(), 200 * ms);
  for (const auto& [fromUs, toUs] : entries.waits) EXPECT_EQ((toUs - fromUs) % ms, 0) << fromUs << " " << toUs;
}

TEST_F(ScheduleTest, AnEndTheHostAsksForComesInAWaitThatLasts) {
  // Asked for while the game computes, or in a wait that lasts no time.
  for (const bool inWaits : {false, true}) {
    LateHost late;
    Platform machine(late);
    late.endAsked = true;
    late.endInWaits = inWaits;
    machine.checkPoint();
    machine.pause(0);
    late.endAsked = false;
    try {
      machine.pause(1);
      ADD_FAILURE() << "the wait went on, " << inWaits;
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status, 143);
      EXPECT_TRUE(machine.inWait());
      EXPECT_EQ(machine.waitFromUs(), 0);
    }
  }
}

TEST_F(ScheduleTest, AWatcherIsToldOfEveryWholeSecondInsideALongWait) {
  platform.pause(2500);
  platform.pause(1000);
  EXPECT_EQ(entries.seconds, (std::vector<std::int64_t>{1'000'000, 2'000'000, 3'000'000}));
}

}  // namespace
}  // namespace qx
