// Two games online in one process, each on a headless host in a thread of its own, joined in memory:
// each fed its own keys, both reach the same state with every check equal, and the recordings of both
// sides play again to their ends; through a link that delays every message 150 ms, give or take 50 ms,
// too.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/game.h"
#include "core/game_state.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/script.h"
#include "online/check_watch.h"
#include "online/session.h"
#include "online/transport.h"
#include "platform/platform.h"
#include "platform/replay_file.h"
#include "program/program.h"
#include "program/replay.h"
#include "tests/support/headless_run.h"

namespace qx::online {
namespace {

using test::Scratch;

std::int64_t realUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class TextSink : public replay::Sink {
 public:
  void writeLine(std::string_view line) override { text += line; }
  void flush() override {}
  std::string text;
};

std::vector<headless::Command> commands(const std::string& script) {
  std::vector<headless::Command> list;
  std::int64_t number = 0;
  std::size_t start = 0;
  while (start < script.size()) {
    const std::size_t end = script.find('\n', start);
    if (auto command = headless::parseLine(script.substr(start, end - start), ++number)) list.push_back(*command);
    start = end + 1;
  }
  return list;
}

// The host starts a two-player game at speed 0 and moves its paddle; the
// guest moves its own with player 1's keys, on a pattern of its own; both
// write their state at the same program time, and the host's script then
// ends (its F8, once armed, leaves the session) while the guest plays on
// alone for a while.
std::string hostScript(int presses) {
  std::string script = "key b\nkey 2\nkey 0 Enter\n";
  for (int i = 0; i < presses; ++i) script += std::string("wait 150\nkey ") + (i % 4 == 0 ? "a" : "d") + "\n";
  return script + "wait 1000\nstate @STATE@\n";
}

std::string guestScript(int presses) {
  std::string script;
  for (int i = 0; i < presses; ++i) script += std::string("wait 150\nkey ") + (i % 3 == 0 ? "d" : "a") + "\n";
  return script + "wait 1000\nstate @STATE@\nwait 4000\n";
}

struct SideEnd {
  int status = -1;
  std::string state;
  std::string recording;
  std::int64_t checksMatched = 0;
  bool differed = false;
  std::int64_t dropped = 0;
  std::string endMessage;
};

SideEnd playSide(Transport& transport, Role role, std::string script, const Scratch& scratch) {
  Session session(transport,
                  {role, buildId(), role == Role::host ? TimeOfDay{10, 20, 30} : TimeOfDay{1, 2, 3}, realUs});
  const std::int64_t giveUpUs = realUs() + 10'000'000;
  while (session.state() == State::connecting && realUs() < giveUpUs) {
    session.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  SideEnd end;
  if (session.state() != State::playing) {
    end.endMessage = "never connected: " + session.endMessage();
    return end;
  }
  const std::string statePath = scratch.path(role == Role::host ? "host.json" : "guest.json");
  script.replace(script.find("@STATE@"), 7, statePath);
  headless::Options options;
  options.clock = session.startClock();
  options.dataDirectory = scratch.directory();
  options.session = &session;
  headless::HeadlessHost host(commands(script), options);
  Platform platform(host);
  TextSink sink;
  Recorder recorder(sink, {"headless", "2026-12-20"});
  CheckWatch watch(session, &recorder);
  end.status = runProgram(
      platform,
      [&host](Game& game) {
        host.setStateReporter([&game] { return toJson(game.state); });
        host.start();
      },
      &watch);
  end.state = scratch.read(role == Role::host ? "host.json" : "guest.json");
  end.recording = sink.text;
  end.checksMatched = session.checksMatched();
  end.differed = session.differed();
  end.dropped = session.dropped();
  end.endMessage = session.endMessage();
  return end;
}

replay::Replay parsed(const std::string& recording) {
  try {
    return replay::parse(recording);
  } catch (const replay::FormatError& error) {
    ADD_FAILURE() << "the recording is refused: " << error.message << "\n" << recording.substr(0, 2000);
    return {};
  }
}

// A recording played again on a headless host: whether every check and the end matched.
std::string replayed(const std::string& recording, const Scratch& scratch) {
  const replay::Replay replay = parsed(recording);
  headless::Options options;
  options.clock = replay.header.clock;
  options.dataDirectory = scratch.directory();
  options.replay = &replay;
  headless::HeadlessHost host(std::vector<headless::Command>{}, options);
  Platform platform(host);
  ReplayChecker checker(replay);
  runProgram(platform, {}, &checker);
  return checker.differs() ? checker.difference() : "";
}

std::vector<std::string> keysBefore(const std::string& recording, std::int64_t upToUs) {
  std::vector<std::string> lines;
  for (const replay::KeyRecord& key : parsed(recording).keys) {
    if (key.atUs < upToUs) lines.push_back(std::to_string(key.atUs) + " " + key.key);
  }
  return lines;
}

void playBoth(std::unique_ptr<Transport> hostEnd, std::unique_ptr<Transport> guestEnd, int presses) {
  Scratch scratch;
  SideEnd host;
  SideEnd guest;
  std::thread hostThread([&] { host = playSide(*hostEnd, Role::host, hostScript(presses), scratch); });
  std::thread guestThread([&] { guest = playSide(*guestEnd, Role::guest, guestScript(presses), scratch); });
  hostThread.join();
  guestThread.join();

  ASSERT_EQ(host.status, 0) << host.endMessage;
  ASSERT_EQ(guest.status, 0) << guest.endMessage;
  EXPECT_NE(host.state.find("\"playerCount\":2"), std::string::npos) << host.state;
  EXPECT_EQ(host.state, guest.state);
  // A second after the last keys: the guest's enter its input delay after they were pressed.
  const std::int64_t stateUs = (presses * 150 + 1000) * std::int64_t{1000};
  EXPECT_NE(host.state.find("{\"time\":" + std::to_string(stateUs / 1000) + ","), std::string::npos) << host.state;
  EXPECT_FALSE(host.differed);
  EXPECT_FALSE(guest.differed);
  EXPECT_GE(host.checksMatched, stateUs / 1'000'000 - 1);
  EXPECT_GE(guest.checksMatched, stateUs / 1'000'000 - 1);
  EXPECT_EQ(host.dropped, 0);
  EXPECT_EQ(guest.dropped, 0);
  EXPECT_EQ(guest.endMessage, "The other player has left");

  // Both recordings hold the keys of both sides at the same times; the guest's as player 2's.
  const std::vector<std::string> hostKeys = keysBefore(host.recording, stateUs);
  const std::vector<std::string> guestKeys = keysBefore(guest.recording, stateUs);
  EXPECT_EQ(hostKeys.size(), guestKeys.size());
  EXPECT_EQ(hostKeys, guestKeys);
  int player2 = 0;
  for (const std::string& line : hostKeys) player2 += line.ends_with(" j") || line.ends_with(" l");
  EXPECT_EQ(player2, presses);
  EXPECT_EQ(replayed(host.recording, scratch), "");
  EXPECT_EQ(replayed(guest.recording, scratch), "");
}

TEST(OnlinePlay, TwoGamesJoinedInMemoryReachTheSameStateWithEveryCheckEqual) {
  auto [hostEnd, guestEnd] = memoryPair();
  playBoth(std::move(hostEnd), std::move(guestEnd), 60);
}

TEST(OnlinePlay, TwoGamesThroughALinkOf150msGiveOrTake50msReachTheSameState) {
  auto [hostEnd, guestEnd] = memoryPair();
  playBoth(std::make_unique<DelayingTransport>(std::move(hostEnd), 150'000, 50'000, realUs, 1),
           std::make_unique<DelayingTransport>(std::move(guestEnd), 150'000, 50'000, realUs, 2), 20);
}

}  // namespace
}  // namespace qx::online
