// Online play in real time through a link of 50 ms each way: two runners keep to real time within a second in
// a 30 s match, and the side whose player is in turn keys at once. It runs alone (RUN_SERIAL): what it
// measures is real time, which other tests' load on the machine would take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "online/room_code.h"
#include "online/session.h"
#include "platform/replay_file.h"
#include "tests/support/delaying_proxy.h"
#include "tests/support/headless_run.h"
#include "tests/support/relay_server.h"
#include "tests/support/sanitized.h"

namespace qx {
namespace {

// The real time a 30 s match may take: 31 s, the rule; under the sanitizers' slower code, whose runners take
// longer for each step while the lead changes hands, a second more.
#ifdef QX_SANITIZED
constexpr std::int64_t matchRealUs = 32'000'000;
#else
constexpr std::int64_t matchRealUs = 31'000'000;
#endif

using test::Scratch;

class HeadlessOnlineRealTime : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(relay.ready) << relayScratch.read("relay.log"); }

  Scratch relayScratch;
  test::RelayServer relay{relayScratch};
  const std::string code = online::roomCode(*online::secureRoomBytes());
};

// What a runner's --timing file says: its start and end in real time, the program times its keys were pressed
// at, and each change of the player whose keys steer with the input delay then.
struct Timing {
  std::int64_t startRealUs = -1;
  std::int64_t endRealUs = -1;
  std::int64_t endProgramUs = -1;
  std::int64_t heldUs = -1;
  std::vector<std::int64_t> pressedUs;
  struct Moment {
    std::int64_t atUs;
    int player;
    std::int64_t delayUs;
  };
  std::vector<Moment> moments;
  std::string text;

  explicit Timing(const std::string& file) : text(file) {
    std::istringstream lines(file);
    std::string word;
    while (lines >> word) {
      std::int64_t a = 0, b = 0, c = 0, d = 0;
      if (word == "start") {
        lines >> startRealUs;
      } else if (word == "press") {
        lines >> a >> b;
        pressedUs.push_back(b);
      } else if (word == "moment") {
        lines >> a >> b >> c;
        moments.push_back({a, static_cast<int>(b), c});
      } else if (word == "held" || word == "shown") {
        std::getline(lines, word);
      } else if (word == "end") {
        lines >> endRealUs >> endProgramUs >> heldUs >> d;
      }
    }
  }
  // The moment at program time atUs.
  Moment momentAt(std::int64_t atUs) const {
    Moment now{0, 0, 0};
    for (const Moment& moment : moments) {
      if (moment.atUs > atUs) break;
      now = moment;
    }
    return now;
  }
};

// The paddle keys of a player in a recording, in order.
std::vector<replay::KeyRecord> paddleKeysOf(const replay::Replay& replay, int player) {
  const std::string_view keys = player == 1 ? "aAdDwWxX" : "jJlLiI,";
  std::vector<replay::KeyRecord> found;
  for (const replay::KeyRecord& key : replay.keys) {
    if (key.key.size() == 1 && keys.find(key.key[0]) != std::string_view::npos) found.push_back(key);
  }
  return found;
}

// Two runners in real time, the guest 50 ms each way from the relay, play a 30 s match in which each player
// follows the ball in its turn: it takes no more than 31 s of real time, every check is equal, and each side's
// keys enter both games at the program time they were pressed, but for a moment after the lead came to it,
// when they enter at the horizon it had promised as it followed (the time the lead came plus the input delay).
TEST_F(HeadlessOnlineRealTime, AtFiftyMsEachWayAThirtySecondMatchTakesNoMoreThan31sAndTheSteeringSideKeysAtOnce) {
  test::DelayingProxy proxy(relay.port, 50, 0);
  ASSERT_NE(proxy.port, 0);
  Scratch host;
  Scratch guest;
  test::HeadlessRun hostRun;
  test::HeadlessRun guestRun;
  const std::vector<std::string> common = {"--real-time", "--timing", "timing.txt", "--record", "online.qxr"};
  const auto with = [&common](std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), common.begin(), common.end());
    return arguments;
  };
  std::thread hostThread([&] {
    hostRun = host.run("key b\nkey 2\nkey 0 Enter\nfollow 30000\n",
                       with({"--host", "--room", code, "--relay", relay.url(), "--clock", "10:00:00"}));
  });
  std::thread guestThread([&] {
    guestRun = guest.run("follow 30000\n", with({"--join", code, "--relay", proxy.url()}));
  });
  hostThread.join();
  guestThread.join();
  ASSERT_EQ(hostRun.status, 0) << hostRun.stderrText;
  ASSERT_EQ(guestRun.status, 0) << guestRun.stderrText;
  EXPECT_EQ(hostRun.stderrText.find("differ"), std::string::npos) << hostRun.stderrText;
  EXPECT_EQ(guestRun.stderrText.find("differ"), std::string::npos) << guestRun.stderrText;
  // Every check of the 30 s equal, and each recording plays again to its end.
  const replay::Replay hostReplay = replay::parse(host.read("online.qxr"));
  const replay::Replay guestReplay = replay::parse(guest.read("online.qxr"));
  ASSERT_GE(hostReplay.checks.size(), 29U);
  ASSERT_GE(guestReplay.checks.size(), 29U);
  for (std::size_t i = 0; i < 29; ++i) {
    EXPECT_EQ(hostReplay.checks[i].hash, guestReplay.checks[i].hash) << "second " << i + 1;
  }
  for (const Scratch* side : {&host, &guest}) {
    const test::HeadlessRun replayed = side->run("", {"--replay", "online.qxr"});
    EXPECT_EQ(replayed.status, 0) << replayed.stderrText;
  }

  const Timing timings[] = {Timing(host.read("timing.txt")), Timing(guest.read("timing.txt"))};
  const replay::Replay* replays[] = {&hostReplay, &guestReplay};
  for (int player = 1; player <= 2; ++player) {
    const Timing& timing = timings[player - 1];
    const char* side = player == 1 ? "host" : "guest";
    // Real time: 30 s of program time in no more than matchRealUs.
    ASSERT_GE(timing.endProgramUs, 30'000'000) << side;
    EXPECT_LE(timing.endRealUs - timing.startRealUs - (timing.endProgramUs - 30'000'000), matchRealUs)
        << side << " held " << timing.heldUs << " us in all:\n"
        << timing.text;
    // The turn passed: both players returned balls.
    EXPECT_GE(std::count_if(timing.moments.begin(), timing.moments.end(),
                            [player](const Timing::Moment& moment) { return moment.player == player; }),
              3)
        << side << ":\n"
        << timing.text;
    // The keys this side's script pressed in play (the host's menu keys before them), in the order they entered.
    std::vector<std::int64_t> pressed;
    for (const std::int64_t atUs : timing.pressedUs) {
      if (timing.momentAt(atUs).player != 0) pressed.push_back(atUs);
    }
    int atOnce = 0;
    for (const replay::Replay* replay : replays) {
      const std::vector<replay::KeyRecord> entered = paddleKeysOf(*replay, player);
      ASSERT_GE(entered.size(), pressed.size()) << side;
      atOnce = 0;
      for (std::size_t i = 0; i < pressed.size(); ++i) {
        const Timing::Moment moment = timing.momentAt(pressed[i]);
        EXPECT_EQ(moment.player, player) << side << " pressed a key out of its turn at " << pressed[i];
        // Pressed in its turn it enters then: in the first wait after, a microsecond after it at most.
        // The input delay as the moment came is the one the side had promised with as it followed, from where
        // it last looked at the session before (a step of a host at most).
        const std::int64_t horizonUs = moment.atUs + moment.delayUs + online::sentUpToStepUs;
        if (pressed[i] > horizonUs) {
          EXPECT_LE(entered[i].atUs - pressed[i], 1) << side << " key " << i << " pressed at " << pressed[i];
          EXPECT_GE(entered[i].atUs, pressed[i]) << side << " key " << i;
          ++atOnce;
        } else {
          EXPECT_LE(entered[i].atUs, horizonUs + 1) << side << " key " << i << " pressed at " << pressed[i];
        }
      }
    }
    EXPECT_GT(atOnce, static_cast<int>(pressed.size()) / 2) << side;
  }
}

}  // namespace
}  // namespace qx
