// Online play end to end: a relay (nats-server with the project's configuration, on free loopback
// ports) started by the test, two runners, host and guest, each with a script of its own keys, playing
// through it to the same state with every check equal, and the recordings of both sides played again by
// a single runner each to the same end; messages that are not the game's on the room's subjects are
// dropped and counted; a guest of another build is refused with both builds named; a guest behind a link of
// 150 ms give or take 50 plays to the same end; a third joiner is told the game is full while the match goes
// on; the relay refuses what is not a room's and what passes its limits, over TCP and WebSocket; its front holds
// an address to its share and a full relay says so; a match goes on through a relay stopped for 20 s and a
// cluster node killed under it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "online/protocol.h"
#include "online/relay/relay.h"
#include "online/room_code.h"
#include "online/session.h"
#include "online/watch.h"
#include "platform/replay_file.h"
#include "tests/support/delaying_proxy.h"
#include "tests/support/headless_run.h"
#include "tests/support/relay_server.h"

using namespace std::string_literals;

namespace qx {
namespace {

using test::Scratch;

using Relay = test::RelayServer;

std::string freshCode() { return online::roomCode(*online::secureRoomBytes()); }

// Every test has a relay of its own, started on free loopback ports, and a fresh room's code.
class HeadlessOnline : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(relay.ready) << relayScratch.read("relay.log"); }

  Scratch relayScratch;
  Relay relay{relayScratch};
  const std::string code = freshCode();
};

std::string hostScript() {
  std::string script = "key b\nkey 2\nkey 0 Enter\n";
  for (int i = 0; i < 40; ++i) script += std::string("wait 150\nkey ") + (i % 4 == 0 ? "a" : "d") + "\n";
  return script + "wait 500\nstate state.json\n";
}

std::string guestScript() {
  std::string script;
  for (int i = 0; i < 40; ++i) script += std::string("wait 150\nkey ") + (i % 3 == 0 ? "d" : "a") + "\n";
  return script + "wait 500\nstate state.json\nwait 4000\n";
}

// NATS's text protocol on a raw TCP connection to the relay: after its INFO, the lines are sent and what the
// server answers is read up to its PONG (or until it closes the connection).
std::string natsExchange(int port, const std::string& lines) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return "(no connection)";
  }
  std::string got;
  bool sent = false;
  char buffer[4096];
  for (;;) {
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, 5000) <= 0) break;
    const ssize_t size = ::read(fd, buffer, sizeof buffer);
    if (size <= 0) break;
    got.append(buffer, static_cast<std::size_t>(size));
    if (!sent && got.find("\r\n") != std::string::npos) {
      // The INFO line is the server's; the answer is what follows it.
      got.clear();
      sent = ::write(fd, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
      if (!sent) break;
    } else if (sent && got.find("PONG\r\n") != std::string::npos) {
      break;
    }
  }
  ::close(fd);
  return got;
}

// The same over the relay's WebSocket listener, as a page's client talks (relay_websocket_probe.py on Debian's
// Python and its python3-websockets); nothing when that module is missing.
std::optional<std::string> natsExchangeWebSocket(const Scratch& scratch, int port, const std::string& lines) {
  scratch.write("probe-in.txt", lines);
  const std::string command = "/usr/bin/python3 '" QX_SOURCE_DIR
                              "/hosts/headless/tests/relay_websocket_probe.py' ws://127.0.0.1:" +
                              std::to_string(port) + " < '" + scratch.path("probe-in.txt") + "' > '" +
                              scratch.path("probe-out.txt") + "' 2> '" + scratch.path("probe-err.txt") + "'";
  const int status = std::system(command.c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << scratch.read("probe-err.txt");
  return scratch.read("probe-out.txt");
}

// The relay's configuration as it ships: anonymous clients publish and subscribe in the rooms' prefix and
// nowhere else, with a few subscriptions each and messages of at most 1 kB, over TCP and WebSocket alike.
TEST_F(HeadlessOnline, TheRelayCarriesRoomsOnlyWithinItsLimits) {
  const std::string connect = "CONNECT {\"verbose\":true,\"pedantic\":false}\r\n";
  const std::string ping = "PING\r\n";
  struct Case {
    const char* what;
    std::string lines;
    // In the answer; an allowed case's answer has no error at all.
    std::string expected;
    bool allowed;
  };
  const Case cases[] = {
      {"a publish outside the prefix", "PUB other.x 2\r\nhi\r\n",
       "-ERR 'Permissions Violation for Publish to \"other.x\"'", false},
      {"a subscription outside the prefix", "SUB other.> 1\r\n",
       "-ERR 'Permissions Violation for Subscription to \"other.>\"'", false},
      {"a subscription to everything", "SUB > 1\r\n", "-ERR 'Permissions Violation for Subscription to \">\"'", false},
      // The prefix is open as a whole, wildcards too: permissions cannot tell a room's subject from a pattern.
      {"a room's messages", "SUB qxroom.> 1\r\nPUB qxroom.ROOM.g.NAME 2\r\nhi\r\n", "MSG qxroom.ROOM.g.NAME 1 2\r\nhi",
       true},
      {"a fifth subscription",
       "SUB qxroom.a 1\r\nSUB qxroom.b 2\r\nSUB qxroom.c 3\r\nSUB qxroom.d 4\r\nSUB qxroom.e 5\r\n",
       "-ERR 'maximum subscriptions exceeded'", false},
      {"a message over 1 kB", "PUB qxroom.ROOM.g.NAME 1025\r\n" + std::string(1025, 'x') + "\r\n",
       "-ERR 'Maximum Payload Violation'", false},
  };
  for (const Case& c : cases) {
    const std::string tcp = natsExchange(relay.port, connect + c.lines + ping);
    EXPECT_NE(tcp.find(c.expected), std::string::npos) << c.what << " over TCP: " << tcp;
    if (c.allowed) {
      EXPECT_EQ(tcp.find("-ERR"), std::string::npos) << c.what << " over TCP: " << tcp;
    }
    const std::optional<std::string> ws = natsExchangeWebSocket(relayScratch, relay.wsPort, connect + c.lines + ping);
    if (!ws) GTEST_SKIP() << "over WebSocket: Debian's python3-websockets is not installed (./test.sh installs it)";
    EXPECT_NE(ws->find(c.expected), std::string::npos) << c.what << " over WebSocket: " << *ws;
    if (c.allowed) {
      EXPECT_EQ(ws->find("-ERR"), std::string::npos) << c.what << " over WebSocket: " << *ws;
    }
  }
}

// Both sides' recordings hold the same checks, as many as a game of seconds seconds has (the side that left
// first may lack the last), and each plays again in a runner of its own to its recorded end.
void expectTheSameGame(const Scratch& host, const Scratch& guest, std::size_t seconds) {
  const replay::Replay hostReplay = replay::parse(host.read("online.qxr"));
  const replay::Replay guestReplay = replay::parse(guest.read("online.qxr"));
  EXPECT_EQ(guestReplay.header.clock.hours, hostReplay.header.clock.hours);
  EXPECT_EQ(guestReplay.header.clock.minutes, hostReplay.header.clock.minutes);
  ASSERT_GE(hostReplay.checks.size(), seconds);
  ASSERT_GE(guestReplay.checks.size(), seconds);
  for (std::size_t i = 0; i < seconds; ++i) {
    EXPECT_EQ(hostReplay.checks[i].hash, guestReplay.checks[i].hash) << "second " << i + 1;
  }
  for (const Scratch* side : {&host, &guest}) {
    const test::HeadlessRun replayed = side->run("", {"--replay", "online.qxr"});
    EXPECT_EQ(replayed.status, 0) << replayed.stderrText;
  }
}

TEST_F(HeadlessOnline, TwoRunnersPlayThroughTheRelayToTheSameStateAndTheirRecordingsPlayAgain) {
  Scratch host;
  Scratch guest;
  test::HeadlessRun hostRun;
  test::HeadlessRun guestRun;
  std::thread hostThread([&] {
    hostRun = host.run(hostScript(), {"--host", "--room", code, "--relay", relay.url(), "--record", "online.qxr",
                                      "--clock", "10:20:30"});
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Not the game's messages, on the subject the host reads: dropped and counted.
  {
    std::string why;
    const auto intruder = online::connectToRelay(relay.url(), code, online::Role::guest, why);
    ASSERT_TRUE(intruder) << why;
    const std::vector<std::vector<std::uint8_t>> junk = {
        {0xde, 0xad}, {online::protocolVersion, 3, 1}, {online::protocolVersion + 1, 6}};
    for (const auto& bytes : junk) intruder->send(bytes);
  }
  std::thread guestThread([&] {
    guestRun = guest.run(guestScript(),
                         {"--join", code, "--relay", relay.url(), "--record", "online.qxr", "--clock", "01:02:03"});
  });
  hostThread.join();
  guestThread.join();
  ASSERT_EQ(hostRun.status, 0) << hostRun.stderrText;
  ASSERT_EQ(guestRun.status, 0) << guestRun.stderrText;
  EXPECT_NE(hostRun.stderrText.find("room " + code), std::string::npos) << hostRun.stderrText;
  EXPECT_NE(hostRun.stderrText.find("dropped 3 messages"), std::string::npos) << hostRun.stderrText;
  EXPECT_NE(guestRun.stderrText.find("The other player has left"), std::string::npos) << guestRun.stderrText;
  const std::string state = host.read("state.json");
  EXPECT_NE(state.find("\"playerCount\":2"), std::string::npos) << state;
  EXPECT_EQ(state, guest.read("state.json"));

  const replay::Replay hostReplay = replay::parse(host.read("online.qxr"));
  const replay::Replay guestReplay = replay::parse(guest.read("online.qxr"));
  EXPECT_EQ(guestReplay.header.clock.hours, 10);
  EXPECT_EQ(guestReplay.header.clock.minutes, 20);
  EXPECT_GE(hostReplay.checks.size(), 6U);
  for (std::size_t i = 0; i < std::min(hostReplay.checks.size(), guestReplay.checks.size()) - 1; ++i) {
    EXPECT_EQ(hostReplay.checks[i].hash, guestReplay.checks[i].hash) << "second " << i + 1;
  }
  // Each side's recording plays in a runner of its own to its recorded end.
  for (Scratch* side : {&host, &guest}) {
    const test::HeadlessRun replayed = side->run("", {"--replay", "online.qxr"});
    EXPECT_EQ(replayed.status, 0) << replayed.stderrText;
  }
}

// A game of seconds seconds' keys for each side: the host starts a two-player game at speed 0.
std::string hostScriptOf(int keys) {
  std::string script = "key b\nkey 2\nkey 0 Enter\n";
  for (int i = 0; i < keys; ++i) script += std::string("wait 150\nkey ") + (i % 4 == 0 ? "a" : "d") + "\n";
  return script + "wait 500\nstate state.json\n";
}
std::string guestScriptOf(int keys) {
  std::string script;
  for (int i = 0; i < keys; ++i) script += std::string("wait 150\nkey ") + (i % 3 == 0 ? "d" : "a") + "\n";
  return script + "wait 500\nstate state.json\nwait 4000\n";
}

TEST_F(HeadlessOnline, AGuestThroughADelayingLinkPlaysToTheSameEnd) {
  // 150 ms give or take 50 each way between the guest and the relay.
  test::DelayingProxy proxy(relay.port, 150, 50);
  ASSERT_NE(proxy.port, 0);
  Scratch host;
  Scratch guest;
  test::HeadlessRun hostRun;
  test::HeadlessRun guestRun;
  std::thread hostThread([&] {
    hostRun = host.run(hostScriptOf(20), {"--host", "--room", code, "--relay", relay.url(), "--record", "online.qxr"});
  });
  std::thread guestThread([&] {
    guestRun = guest.run(guestScriptOf(20), {"--join", code, "--relay", proxy.url(), "--record", "online.qxr"});
  });
  hostThread.join();
  guestThread.join();
  ASSERT_EQ(hostRun.status, 0) << hostRun.stderrText;
  ASSERT_EQ(guestRun.status, 0) << guestRun.stderrText;
  // The input delay follows the round trip: half of at least 200 ms, plus the margin.
  const std::size_t delay = guestRun.stderrText.find("input delay ");
  ASSERT_NE(delay, std::string::npos) << guestRun.stderrText;
  EXPECT_GE(std::stoi(guestRun.stderrText.substr(delay + 12)), 120) << guestRun.stderrText;
  const std::string state = host.read("state.json");
  EXPECT_NE(state.find("\"playerCount\":2"), std::string::npos) << state;
  EXPECT_EQ(state, guest.read("state.json"));
  expectTheSameGame(host, guest, 3);
}

// Watchers by the watch code and by the room's code itself, joining once the match has played 10 s in
// real time: each is given the match from its start, catches up, follows it live and ends where its host
// ended, every check equal to both players', its own recording a replay like any other.
TEST_F(HeadlessOnline, AWatcherJoiningAfter10sEndsAtTheSameStateAsBothPlayers) {
  const std::optional<std::string> watchCode = online::watchCodeFor(code);
  ASSERT_TRUE(watchCode);
  EXPECT_EQ(watchCode->size(), 24U);
  EXPECT_EQ(watchCode->find(code.substr(0, 4)), std::string::npos);
  Scratch host;
  Scratch guest;
  test::HeadlessRun hostRun;
  test::HeadlessRun guestRun;
  std::thread hostThread([&] {
    hostRun = host.run(hostScriptOf(100), {"--host", "--room", code, "--relay", relay.url(), "--record", "online.qxr",
                                           "--real-time", "--end-text", "end.txt"});
  });
  std::thread guestThread([&] {
    guestRun = guest.run(guestScriptOf(100),
                         {"--join", code, "--relay", relay.url(), "--record", "online.qxr", "--real-time"});
  });
  // The host's recording reaches its tenth second (its checks are on the disk as they come).
  const auto start = std::chrono::steady_clock::now();
  while (host.read("online.qxr").find("\ncheck 10000000 ") == std::string::npos &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::vector<Scratch> watchers(2);
  std::vector<test::HeadlessRun> watchRuns(2);
  std::vector<std::thread> watchThreads;
  const std::vector<std::string> given = {*watchCode, code};
  for (std::size_t i = 0; i < watchers.size(); ++i) {
    watchThreads.emplace_back([&, i] {
      watchRuns[i] = watchers[i].run(
          "", {"--watch", given[i], "--relay", relay.url(), "--record", "watch.qxr", "--end-text", "end.txt"});
    });
  }
  hostThread.join();
  guestThread.join();
  for (std::thread& thread : watchThreads) thread.join();
  ASSERT_EQ(hostRun.status, 0) << hostRun.stderrText;
  ASSERT_EQ(guestRun.status, 0) << guestRun.stderrText;
  EXPECT_NE(hostRun.stderrText.find("watch code " + *watchCode), std::string::npos) << hostRun.stderrText;
  EXPECT_EQ(host.read("state.json"), guest.read("state.json"));
  const replay::Replay hostReplay = replay::parse(host.read("online.qxr"));
  const replay::Replay guestReplay = replay::parse(guest.read("online.qxr"));
  ASSERT_TRUE(hostReplay.end);
  for (std::size_t i = 0; i < watchers.size(); ++i) {
    // Its status is its checks': every one of the host's, and the end, equal.
    ASSERT_EQ(watchRuns[i].status, 0) << given[i] << ": " << watchRuns[i].stderrText;
    EXPECT_EQ(watchers[i].read("end.txt"), host.read("end.txt"));
    const replay::Replay watched = replay::parse(watchers[i].read("watch.qxr"));
    ASSERT_TRUE(watched.end);
    EXPECT_EQ(watched.end->atUs, hostReplay.end->atUs);
    EXPECT_EQ(watched.end->hash, hostReplay.end->hash);
    EXPECT_EQ(watched.keys.size(), hostReplay.keys.size());
    ASSERT_EQ(watched.checks.size(), hostReplay.checks.size());
    ASSERT_GE(guestReplay.checks.size(), hostReplay.checks.size());
    for (std::size_t second = 0; second < watched.checks.size(); ++second) {
      EXPECT_EQ(watched.checks[second].hash, guestReplay.checks[second].hash) << "second " << second + 1;
    }
    const test::HeadlessRun replayed = watchers[i].run("", {"--replay", "watch.qxr"});
    EXPECT_EQ(replayed.status, 0) << replayed.stderrText;
  }
}

// One who holds the room's code (as a watcher may) listens as a second host, learns the guest's name from
// its subject, and seals a thousand "leave" messages and Esc keys to it with the room's host key, their
// sequence numbers past the real host's: once the session has its keys the guest takes none of them, and the
// match plays to the same state on both sides.
TEST_F(HeadlessOnline, AWatcherWithTheRoomsCodeForgingTheHostsMessagesIsIgnored) {
  Scratch host;
  Scratch guest;
  test::HeadlessRun hostRun;
  test::HeadlessRun guestRun;
  std::thread hostThread([&] {
    hostRun = host.run(hostScriptOf(40),
                       {"--host", "--room", code, "--relay", relay.url(), "--record", "online.qxr", "--real-time"});
  });
  std::thread guestThread([&] {
    guestRun =
        guest.run(guestScriptOf(40), {"--join", code, "--relay", relay.url(), "--record", "online.qxr", "--real-time"});
  });
  std::string why;
  const auto forger = online::connectToRelay(relay.url(), code, online::Role::host, why);
  ASSERT_TRUE(forger) << why;
  // The guest's name, from the subject of what it sends; then the match under way (its second second).
  std::string name;
  const auto start = std::chrono::steady_clock::now();
  while (name.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
    if (const std::optional<online::Received> heard = forger->receive()) {
      name = heard->from;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ASSERT_FALSE(name.empty()) << "the guest was never heard";
  while (guest.read("online.qxr").find("\ncheck 2000000 ") == std::string::npos &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  constexpr int forged = 1000;
  for (int i = 0; i < forged; ++i) {
    if (i % 2 == 0) {
      forger->sendTo(name, online::encode(online::Leave{}));
    } else {
      forger->sendTo(name, online::encode(online::Keys{{{60'000'000 + i, std::string(1, '\x1b')}}}));
    }
  }
  hostThread.join();
  guestThread.join();
  ASSERT_EQ(hostRun.status, 0) << hostRun.stderrText;
  ASSERT_EQ(guestRun.status, 0) << guestRun.stderrText;
  EXPECT_EQ(host.read("state.json"), guest.read("state.json"));
  const std::size_t dropped = guestRun.stderrText.find("dropped ");
  ASSERT_NE(dropped, std::string::npos) << guestRun.stderrText;
  EXPECT_GE(std::stoi(guestRun.stderrText.substr(dropped + 8)), forged) << guestRun.stderrText;
  expectTheSameGame(host, guest, 4);
}

TEST_F(HeadlessOnline, AThirdJoinerIsToldTheGameIsFullAndTheMatchGoesOn) {
  Scratch host;
  Scratch guest;
  test::HeadlessRun hostRun;
  test::HeadlessRun guestRun;
  // The host keeps to real time, so that the match lasts its 5 s while the others come.
  std::thread hostThread([&] {
    hostRun = host.run(hostScriptOf(30),
                       {"--host", "--room", code, "--relay", relay.url(), "--record", "online.qxr", "--real-time"});
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::thread guestThread([&] {
    guestRun = guest.run(guestScriptOf(30), {"--join", code, "--relay", relay.url(), "--record", "online.qxr"});
  });
  for (int i = 0; i < 300 && guest.read("stderr.txt").find("playing online") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(guest.read("stderr.txt").find("playing online"), std::string::npos);

  // A third device's hello is answered "full"; a session on it ends saying so.
  std::string why;
  const auto third = online::connectToRelay(relay.url(), code, online::Role::guest, why);
  ASSERT_TRUE(third) << why;
  third->send(online::encode(online::Hello{online::Role::guest, online::protocolVersion, 1, {1, 2, 3}, "a-build"}));
  std::optional<online::Received> answer;
  for (int i = 0; i < 500 && !(answer = third->receive()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(answer);
  const std::optional<online::Message> full = online::decode(answer->bytes);
  ASSERT_TRUE(full);
  EXPECT_TRUE(std::holds_alternative<online::Full>(*full));
  const auto realUs = [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  online::Session session(*third, {online::Role::guest, "a-build", {1, 2, 3}, realUs});
  for (int i = 0; i < 500 && session.state() != online::State::ended; ++i) {
    session.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(session.endMessage(), "This game already has two players");
  // So does a runner that joins third, with the status of a run that failed.
  Scratch late;
  const test::HeadlessRun lateRun = late.run("wait 100\n", {"--join", code, "--relay", relay.url()});
  EXPECT_EQ(lateRun.status, 2) << lateRun.stderrText;
  EXPECT_NE(lateRun.stderrText.find("This game already has two players"), std::string::npos) << lateRun.stderrText;

  hostThread.join();
  guestThread.join();
  ASSERT_EQ(hostRun.status, 0) << hostRun.stderrText;
  ASSERT_EQ(guestRun.status, 0) << guestRun.stderrText;
  // The hello answered by hand, the session's and the runner's (each of these says hello again until answered).
  const std::size_t told = hostRun.stderrText.find("told ");
  ASSERT_NE(told, std::string::npos) << hostRun.stderrText;
  EXPECT_GE(std::stoi(hostRun.stderrText.substr(told + 5)), 3) << hostRun.stderrText;
  EXPECT_NE(hostRun.stderrText.find("that this game already has two players"), std::string::npos);
  EXPECT_EQ(host.read("state.json"), guest.read("state.json"));
  expectTheSameGame(host, guest, 4);
}

// A stranger on the relay (relay_stranger.py) hears every room's messages, and answers each with copies,
// flipped bits, reflections, unsealed refusals and leavings, and floods: it learns nothing of the room's
// code, and the match runs to its end on both sides with every check equal, what it sent dropped. The same
// code hosted again, the stranger replays the first room's guest hellos to the new host: the friend who
// joins after still takes the seat.
TEST_F(HeadlessOnline, AStrangerOnTheRelayLearnsNoCodeAndCannotRefuseEndSteerOrSplitAMatch) {
  Scratch strangerScratch;
  const std::string command = "/usr/bin/python3 '" QX_SOURCE_DIR "/hosts/headless/tests/relay_stranger.py' " +
                              std::to_string(relay.port) + " '" + strangerScratch.path("saw.bin") + "' > '" +
                              strangerScratch.path("out.txt") + "' 2> '" + strangerScratch.path("err.txt") + "'";
  FILE* stranger = ::popen(command.c_str(), "w");
  ASSERT_NE(stranger, nullptr);
  for (int i = 0; i < 500 && strangerScratch.read("out.txt").find("ready") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(strangerScratch.read("out.txt").find("ready"), std::string::npos) << strangerScratch.read("err.txt");

  Scratch host;
  Scratch guest;
  test::HeadlessRun hostRun;
  test::HeadlessRun guestRun;
  // The host keeps to real time, so that the stranger has the match's 5 s to work in.
  std::thread hostThread([&] {
    hostRun = host.run(hostScriptOf(30),
                       {"--host", "--room", code, "--relay", relay.url(), "--record", "online.qxr", "--real-time"});
  });
  std::thread guestThread([&] {
    guestRun = guest.run(guestScriptOf(30), {"--join", code, "--relay", relay.url(), "--record", "online.qxr"});
  });
  hostThread.join();
  guestThread.join();

  Scratch secondHost;
  Scratch secondGuest;
  test::HeadlessRun secondHostRun;
  test::HeadlessRun secondGuestRun;
  std::thread secondHostThread([&] {
    secondHostRun =
        secondHost.run(hostScriptOf(10), {"--host", "--room", code, "--relay", relay.url(), "--record", "online.qxr"});
  });
  // The new host is in its room once it names it; the relay has the replayed hellos before the friend comes.
  for (int i = 0; i < 500 && secondHost.read("stderr.txt").find("room ") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::fputs("replay\n", stranger);
  std::fflush(stranger);
  for (int i = 0; i < 500 && strangerScratch.read("out.txt").find("replayed ") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  int replayed = 0;
  const std::string replayedText = strangerScratch.read("out.txt");
  ASSERT_NE(replayedText.find("replayed "), std::string::npos) << replayedText;
  ASSERT_EQ(std::sscanf(replayedText.substr(replayedText.find("replayed ")).c_str(), "replayed %d", &replayed), 1);
  EXPECT_GE(replayed, 1) << replayedText;
  std::thread secondGuestThread([&] {
    secondGuestRun =
        secondGuest.run(guestScriptOf(10), {"--join", code, "--relay", relay.url(), "--record", "online.qxr"});
  });
  secondHostThread.join();
  secondGuestThread.join();
  ASSERT_EQ(secondGuestRun.status, 0) << secondGuestRun.stderrText;
  ASSERT_EQ(secondHostRun.status, 0) << secondHostRun.stderrText;
  EXPECT_EQ(secondHost.read("state.json"), secondGuest.read("state.json"));
  expectTheSameGame(secondHost, secondGuest, 2);

  // Its standard input closed, the stranger stops and says what it did.
  EXPECT_EQ(::pclose(stranger), 0) << strangerScratch.read("err.txt");
  const std::string said = strangerScratch.read("out.txt");
  int seen = 0;
  int sent = 0;
  ASSERT_EQ(std::sscanf(said.substr(said.find("saw ")).c_str(), "saw %d sent %d", &seen, &sent), 2) << said;
  EXPECT_GE(seen, 100) << said;
  EXPECT_GE(sent, 1000) << said;

  const std::string saw = strangerScratch.read("saw.bin");
  std::string bare = code;
  std::erase(bare, '-');
  EXPECT_EQ(saw.find(code), std::string::npos);
  EXPECT_EQ(saw.find(bare), std::string::npos);
  ASSERT_EQ(hostRun.status, 0) << hostRun.stderrText;
  ASSERT_EQ(guestRun.status, 0) << guestRun.stderrText;
  for (const test::HeadlessRun* run : {&hostRun, &guestRun}) {
    EXPECT_NE(run->stderrText.find("dropped "), std::string::npos) << run->stderrText;
    EXPECT_EQ(run->stderrText.find("already has two players\n"), std::string::npos) << run->stderrText;
  }
  EXPECT_NE(guestRun.stderrText.find("The other player has left"), std::string::npos) << guestRun.stderrText;
  const std::string state = host.read("state.json");
  EXPECT_NE(state.find("\"playerCount\":2"), std::string::npos) << state;
  EXPECT_EQ(state, guest.read("state.json"));
  expectTheSameGame(host, guest, 4);
}

TEST_F(HeadlessOnline, AGuestOfAnotherBuildIsRefusedWithBothNamed) {
  Scratch host;
  test::HeadlessRun hostRun;
  std::thread hostThread([&] { hostRun = host.run("wait 100\n", {"--host", "--room", code, "--relay", relay.url()}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::string why;
  const auto guest = online::connectToRelay(relay.url(), code, online::Role::guest, why);
  ASSERT_TRUE(guest) << why;
  online::Hello hello{online::Role::guest, online::protocolVersion, 1, {1, 2, 3}, "other-build"};
  guest->send(online::encode(hello));
  // The host names the other build once the guest's hello carries its session's number back.
  std::optional<online::Received> answer;
  for (int i = 0; i < 500 && !(answer = guest->receive()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(answer);
  const std::optional<online::Message> heard = online::decode(answer->bytes);
  ASSERT_TRUE(heard && std::holds_alternative<online::Hello>(*heard));
  hello.session = std::get<online::Hello>(*heard).session;
  guest->send(online::encode(hello));
  hostThread.join();
  EXPECT_EQ(hostRun.status, 2);
  EXPECT_NE(hostRun.stderrText.find("build other-build, protocol " + std::to_string(online::protocolVersion)),
            std::string::npos)
      << hostRun.stderrText;
  EXPECT_NE(hostRun.stderrText.find("; this one runs build "), std::string::npos) << hostRun.stderrText;
}

TEST_F(HeadlessOnline, AGuestCutOffMidGameGivesTheWaitingMessageThenTheEndAndTheHostPlaysOnAlone) {
  Scratch host;
  Scratch guest;
  test::HeadlessRun hostRun;
  std::thread hostThread([&] {
    hostRun = host.run("key b\nkey 2\nkey 0 Enter\nwait 1000000\nstate state.json\n",
                       {"--host", "--room", code, "--relay", relay.url()});
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The guest's process is killed a second into the game: its connection is cut without a word.
  guest.write("script.txt", "wait 1000000\n");
  const std::string command = "cd '" + guest.directory() +
                              "' && timeout -s KILL 1 '" QX_HEADLESS_PATH "' --data-dir '" + guest.directory() +
                              "/nodata' --join '" + code + "' --relay '" + relay.url() + "' script.txt 2> stderr.txt";
  const int guestStatus = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(guestStatus) && WEXITSTATUS(guestStatus) == 128 + SIGKILL) << guestStatus;
  hostThread.join();
  EXPECT_EQ(hostRun.status, 0) << hostRun.stderrText;
  const std::size_t waiting = hostRun.stderrText.find("Waiting for the other player");
  const std::size_t ended = hostRun.stderrText.find("No word from the other player for 15 s");
  EXPECT_NE(waiting, std::string::npos) << hostRun.stderrText;
  EXPECT_NE(ended, std::string::npos) << hostRun.stderrText;
  EXPECT_LT(waiting, ended);
  // Alone, the host's game ran on to the script's end.
  EXPECT_NE(host.read("state.json").find("\"time\":1000000,"), std::string::npos);
}

// The match is under way once the side's recording holds its first check (a second of program time).
bool matchUnderWay(const Scratch& side) {
  for (int i = 0; i < 6000; ++i) {
    if (side.read("online.qxr").find("\ncheck ") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// A match in real time on the host, with a failure of the relay under it (outage, once it is under way):
// it goes on to the same end on both sides with every check equal; what each side told its player.
void expectTheMatchGoesOn(const std::string& code, const std::string& hostRelay, const std::string& guestRelay,
                          const std::function<void()>& outage, test::HeadlessRun& hostRun,
                          test::HeadlessRun& guestRun) {
  Scratch host;
  Scratch guest;
  std::thread hostThread([&] {
    hostRun = host.run(hostScriptOf(30),
                       {"--host", "--room", code, "--relay", hostRelay, "--record", "online.qxr", "--real-time"});
  });
  std::thread guestThread([&] {
    guestRun = guest.run(guestScriptOf(30), {"--join", code, "--relay", guestRelay, "--record", "online.qxr"});
  });
  const bool underWay = matchUnderWay(host);
  if (underWay) outage();
  hostThread.join();
  guestThread.join();
  ASSERT_TRUE(underWay) << hostRun.stderrText << guestRun.stderrText;
  ASSERT_EQ(hostRun.status, 0) << hostRun.stderrText;
  ASSERT_EQ(guestRun.status, 0) << guestRun.stderrText;
  EXPECT_EQ(hostRun.stderrText.find("No word"), std::string::npos) << hostRun.stderrText;
  EXPECT_EQ(guestRun.stderrText.find("No word"), std::string::npos) << guestRun.stderrText;
  EXPECT_NE(guestRun.stderrText.find("The other player has left"), std::string::npos) << guestRun.stderrText;
  const std::string state = host.read("state.json");
  EXPECT_NE(state.find("\"playerCount\":2"), std::string::npos) << state;
  EXPECT_EQ(state, guest.read("state.json"));
  expectTheSameGame(host, guest, 4);
}

TEST(HeadlessOnlineCluster, ANodeKilledUnderAMatchWithHostAndGuestOnDifferentNodesLeavesItGoingToTheSameEnd) {
  Scratch scratch;
  const std::vector<std::unique_ptr<test::RelayServer>> nodes = test::RelayServer::cluster(scratch, 3);
  for (const auto& node : nodes) ASSERT_TRUE(node->ready) << scratch.read("node0.log");
  const std::string a = nodes[0]->url();
  const std::string b = nodes[1]->url();
  const std::string c = nodes[2]->url();
  test::HeadlessRun hostRun;
  test::HeadlessRun guestRun;
  // The host's node fails: the host goes on through the next node it was given.
  expectTheMatchGoesOn(
      freshCode(), a + "," + b + "," + c, b + "," + c + "," + a, [&] { nodes[0]->kill(); }, hostRun, guestRun);
}

TEST_F(HeadlessOnline, ARelayStoppedFor20sAndStartedAgainLeavesTheMatchGoingWhereItStood) {
  test::HeadlessRun hostRun;
  test::HeadlessRun guestRun;
  expectTheMatchGoesOn(
      code, relay.url(), relay.url(),
      [&] {
        relay.kill();
        // The outage itself: twice the time a silent other player is given.
        std::this_thread::sleep_for(std::chrono::seconds(20));
        ASSERT_TRUE(relay.start());
      },
      hostRun, guestRun);
  for (const test::HeadlessRun* side : {&hostRun, &guestRun}) {
    EXPECT_NE(side->stderrText.find("Reconnecting to the relay..."), std::string::npos) << side->stderrText;
  }
}

// A listener on a free loopback port that answers each connection with these bytes and closes it: a relay
// that is full, as its server or the front that holds each address to its share says it.
class FullRelay {
 public:
  explicit FullRelay(std::string answer) : answer_(std::move(answer)) {
    listener_ = test::listenOnLoopback(port);
    if (port == 0) return;
    acceptor_ = std::thread([this] {
      for (;;) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        if (!answer_.empty()) (void)!::send(client, answer_.data(), answer_.size(), MSG_NOSIGNAL);
        ::close(client);
      }
    });
  }
  ~FullRelay() {
    ::shutdown(listener_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    ::close(listener_);
  }
  FullRelay(const FullRelay&) = delete;
  FullRelay& operator=(const FullRelay&) = delete;
  std::string url() const { return "nats://127.0.0.1:" + std::to_string(port); }

  int port = 0;

 private:
  std::string answer_;
  int listener_ = -1;
  std::thread acceptor_;
};

TEST(HeadlessOnlineFull, AFullRelaySaysSoInWordsAndOneThatIsNotThereIsNotCalledFull) {
  struct Case {
    const char* what;
    std::string answer;
    bool full;
  };
  const Case cases[] = {
      {"the front, which closes a connection over its address's share before the server speaks", "", true},
      {"the server at its own cap",
       "INFO {\"server_id\":\"x\",\"version\":\"2.9.10\",\"max_payload\":1024}\r\n"
       "-ERR 'maximum connections exceeded'\r\n",
       true},
  };
  for (const Case& c : cases) {
    FullRelay relay(c.answer);
    ASSERT_NE(relay.port, 0);
    Scratch host;
    const test::HeadlessRun run = host.run("wait 100\n", {"--host", "--relay", relay.url()});
    EXPECT_EQ(run.status, 2) << c.what;
    EXPECT_NE(run.stderrText.find("The relay is full: try again later"), std::string::npos) << c.what << run.stderrText;
  }
  // A port where nothing listens is a relay that is not running, not a full one.
  int closedPort = 0;
  {
    FullRelay gone("");
    closedPort = gone.port;
  }
  Scratch host;
  const test::HeadlessRun run =
      host.run("wait 100\n", {"--host", "--relay", "nats://127.0.0.1:" + std::to_string(closedPort)});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.stderrText.find("full"), std::string::npos) << run.stderrText;
  EXPECT_NE(run.stderrText.find(" did not answer: is it running"), std::string::npos) << run.stderrText;
  // The relay is at fault, not the command line: no usage text follows.
  EXPECT_EQ(run.stderrText.find("usage:"), std::string::npos) << run.stderrText;
}

// A connection of the test's own through the front, greeted by the server; -1 when the front refused it.
int greetedConnection(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  char greeting[5] = {};
  pollfd wait{fd, POLLIN, 0};
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::poll(&wait, 1, 5000) <= 0 ||
      ::read(fd, greeting, 4) != 4 || std::string(greeting) != "INFO") {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST_F(HeadlessOnline, OneAddressTakesNoMoreThanItsShareOfTheRelayBehindItsFront) {
  test::RelayFront front(relayScratch, relay.port, 3);
  ASSERT_TRUE(front.ready) << relayScratch.read("front.log");
  std::vector<int> held;
  for (int i = 0; i < 3; ++i) held.push_back(greetedConnection(front.port));
  for (const int fd : held) ASSERT_GE(fd, 0) << relayScratch.read("front.log");
  // The address's share is taken: the next player hears that the relay is full, in words.
  std::string why;
  EXPECT_FALSE(online::connectToRelay(front.url(), code, online::Role::host, why));
  EXPECT_EQ(why, "The relay is full: try again later");
  // One given back, a player comes in (once the front has seen it close).
  ::close(held.back());
  held.pop_back();
  std::unique_ptr<online::Transport> joined;
  for (int i = 0; i < 200 && !joined; ++i) {
    joined = online::connectToRelay(front.url(), code, online::Role::host, why);
    if (!joined) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(joined) << why;
  for (const int fd : held) ::close(fd);
}

}  // namespace
}  // namespace qx
