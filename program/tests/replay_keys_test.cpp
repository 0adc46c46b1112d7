// The replay as the game's key source: its keys in order, its end, its speeds and the watching's line.
#include "program/key_source.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qx {
namespace {

TEST(ReplayKeys, SpeedsFromAQuarterToSixteenTimesAndTheTitleLine) {
  replay::Replay replay;
  ReplayKeys playback(replay);
  EXPECT_EQ(playback.speedText(), "1x");
  std::vector<std::string> faster;
  for (int i = 0; i < 6; ++i) {
    playback.faster();
    faster.push_back(playback.speedText());
  }
  EXPECT_EQ(faster, (std::vector<std::string>{"2x", "4x", "8x", "16x", "16x", "16x"}));
  EXPECT_EQ(playback.rate(), 64);
  for (int i = 0; i < 8; ++i) playback.slower();
  EXPECT_EQ(playback.speedText(), "1/4x");
  EXPECT_EQ(playback.rate(), 1);
  playback.faster();
  EXPECT_EQ(playback.titleLine(83'999'999, true), "replay 1/2x 01:23 / 00:00 (paused)");
  replay.lastUs = 310'000'000;  // a file that stops short: as long as its last line
  EXPECT_EQ(playback.titleLine(3'600'000'000, false), "replay 1/2x 60:00 / 05:10");
  replay.end = replay::EndRecord{3'599'999'999};
  EXPECT_EQ(playback.titleLine(0, false), "replay 1/2x 00:00 / 59:59");
}

TEST(ReplayKeys, TheKeysInOrderThenWhereTheRecordingEnds) {
  replay::Replay replay;
  replay.keys = {{5, "b"}, {5, "2"}, {900, "a"}};
  replay.lastUs = 2'000'000;
  replay.cutShort = true;
  ReplayKeys playback(replay);
  std::vector<std::int64_t> times;
  while (playback.nextKeyUs() != ReplayKeys::never) times.push_back(playback.takeKey().atUs);
  EXPECT_EQ(times, (std::vector<std::int64_t>{5, 5, 900}));
  // Stopped short: it ends at its last whole line.
  EXPECT_EQ(playback.hostEndUs(), 2'000'000);
  replay.end = replay::EndRecord{3'000'000, replay::EndHow::host, 143, 0, 9};
  EXPECT_EQ(playback.hostEndUs(), 3'000'000);
  EXPECT_EQ(playback.endStatus(), 143);
  // Ended by the program itself: its own keys end it.
  replay.end->how = replay::EndHow::program;
  EXPECT_EQ(playback.hostEndUs(), ReplayKeys::never);
  playback.restart();
  EXPECT_EQ(playback.nextKeyUs(), 5);
}

// What a host's wait asks of the replay: its next event (a key, else its end) and whether it ends by then.
TEST(ReplayKeys, TheNextEventIsTheNextKeyThenTheEndAndTheSpeedIsOneOfTheSeven) {
  replay::Replay replay;
  replay.keys = {{5, "b"}, {900, "a"}};
  replay.end = replay::EndRecord{900, replay::EndHow::host, 0, 0, 9};
  ReplayKeys playback(replay);
  EXPECT_EQ(playback.nextEventUs(), 5);
  EXPECT_FALSE(playback.endsBy(10'000));
  playback.takeKey();
  EXPECT_EQ(playback.nextEventUs(), 900);
  // A key at the end's own time enters before the end.
  EXPECT_FALSE(playback.endsBy(900));
  playback.takeKey();
  EXPECT_EQ(playback.nextEventUs(), 900);
  EXPECT_FALSE(playback.endsBy(899));
  EXPECT_TRUE(playback.endsBy(900));
  replay.end->how = replay::EndHow::program;
  EXPECT_EQ(playback.nextEventUs(), ReplayKeys::never);
  EXPECT_FALSE(playback.endsBy(ReplayKeys::never - 1));

  const std::vector<std::pair<double, std::string>> speeds = {{0.1, "1/4x"}, {0.25, "1/4x"}, {0.5, "1/2x"}, {1, "1x"},
                                                              {3, "2x"},     {16, "16x"},    {100, "16x"}};
  for (const auto& [factor, text] : speeds) {
    playback.setSpeed(factor);
    EXPECT_EQ(playback.speedText(), text) << factor;
  }
}

// A replay that stops short says so once, when its last key is in; one that ends whole says nothing.
TEST(ReplayKeys, AReplayThatStopsShortSaysWhereItWasPlayedToOnceItsKeysAreIn) {
  replay::Replay replay;
  replay.keys = {{5, "b"}};
  replay.lastUs = 2'000'000;
  replay.lastLine = 7;
  replay.header.clock = {13, 14, 15};
  replay.header.rules = MachineRules::first;
  ReplayKeys playback(replay);
  EXPECT_TRUE(playback.endsTheProgram());
  EXPECT_EQ(playback.rules(), MachineRules::first);
  ASSERT_TRUE(playback.startClock().has_value());
  EXPECT_EQ(playback.startClock()->minutes, 14);
  EXPECT_EQ(playback.takeEndMessage(), std::nullopt);
  playback.takeKey();
  EXPECT_EQ(playback.takeEndMessage(), "the replay stops short: played to its last whole line, line 7");
  EXPECT_EQ(playback.takeEndMessage(), std::nullopt);
  // Played again from its start, it says so again at its end.
  playback.restart();
  playback.takeKey();
  EXPECT_TRUE(playback.takeEndMessage().has_value());
  replay.end = replay::EndRecord{3'000'000, replay::EndHow::host, 0, 0, 9};
  playback.restart();
  playback.takeKey();
  EXPECT_EQ(playback.takeEndMessage(), std::nullopt);
}

}  // namespace
}  // namespace qx
