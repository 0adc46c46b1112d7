// The online session by itself: its messages, what it drops, the hellos and their refusals, the input
// delay, the wait rule with the keys of both sides in one order, the checks, the silence, the room code.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <tuple>

#include "online/lockstep.h"
#include "online/protocol.h"
#include "online/room_code.h"
#include "online/session.h"
#include "online/transport.h"
#include "platform/keyboard.h"

namespace qx::online {
namespace {

TEST(OnlineProtocol, EveryKindComesBackAsItWasSent) {
  const std::vector<Message> messages = {
      Hello{Role::guest, protocolVersion, 7, {23, 59, 1}, "1a2b3c gnu-12.2.0 Linux-x86_64"},
      Keys{{{41'000, "d"}, {41'000, scanKey(keys::f1Scan)}, {99'000, std::string(1, keys::escape)}}},
      SentUpTo{123'456'789'012, 123'000'000'000, 77, 66, 5},
      Check{5'000'000, 0xfedcba9876543210},
      Pause{true},
      Leave{},
      Full{},
      SentUpTo{0, 0, 1, 0, -1},
  };
  for (const Message& message : messages) {
    const std::vector<std::uint8_t> bytes = encode(message);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], protocolVersion);
    const std::optional<Message> back = decode(bytes);
    ASSERT_TRUE(back) << "kind " << int(bytes[1]);
    EXPECT_EQ(encode(*back), bytes);
  }
  const auto hello = std::get<Hello>(*decode(encode(messages[0])));
  EXPECT_EQ(hello.build, "1a2b3c gnu-12.2.0 Linux-x86_64");
  EXPECT_EQ(hello.clock.hours, 23);
  EXPECT_EQ(hello.number, 7);
  const auto keys = std::get<Keys>(*decode(encode(messages[1])));
  ASSERT_EQ(keys.keys.size(), 3U);
  EXPECT_EQ(keys.keys[1].key, scanKey(keys::f1Scan));
  EXPECT_EQ(std::get<Check>(*decode(encode(messages[3]))).hash, 0xfedcba9876543210);
  // A hello of the first version has no session's number, and comes back as it was sent.
  const std::vector<std::uint8_t> first = encode(Hello{Role::guest, 1, 2, {1, 2, 8}, ""});
  const std::optional<Message> firstBack = decode(first);
  ASSERT_TRUE(firstBack);
  EXPECT_EQ(std::get<Hello>(*firstBack).session, 0U);
  EXPECT_EQ(encode(*firstBack), first);
  // A hello with the sender's public key for the session brings it back; one without has none.
  Hello keyed{Role::host, protocolVersion, 3, {4, 5, 6}, "b"};
  keyed.key.fill(0xa5);
  const std::optional<Message> keyedBack = decode(encode(keyed));
  ASSERT_TRUE(keyedBack);
  EXPECT_EQ(std::get<Hello>(*keyedBack).key, keyed.key);
  EXPECT_EQ(std::get<Hello>(*decode(encode(messages[0]))).key, PublicKey{});
}

std::vector<std::uint8_t> withByte(std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t value) {
  bytes.at(at) = value;
  return bytes;
}

std::vector<std::uint8_t> resized(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size, 0);
  return bytes;
}

// Bytes that are not a message of this protocol: garbage, the wrong size, the wrong version, values out of range.
std::vector<std::vector<std::uint8_t>> notMessages() {
  const auto upTo = encode(SentUpTo{5});
  const auto check = encode(Check{1'000'000, 1});
  const auto keys = encode(Keys{{{41'000, "d"}}});
  const auto hello = encode(Hello{Role::guest, protocolVersion, 1, {1, 2, 3}, "abc"});
  return {
      {},
      {protocolVersion},
      {0xde, 0xad, 0xbe, 0xef},
      {protocolVersion, 99},
      resized(upTo, upTo.size() - 1),
      resized(upTo, upTo.size() + 1),
      resized(check, check.size() - 3),
      resized(encode(Leave{}), 3),
      resized(hello, hello.size() + 32),  // a key of all zeros is no key
      resized(encode(Full{}), 3),
      withByte(upTo, 0, protocolVersion + 1),
      withByte(keys, 2, 0),   // no keys
      withByte(keys, 2, 2),   // says two, holds one
      withByte(keys, 11, 3),  // a key of three bytes
      resized(keys, keys.size() + 1),
      withByte(encode(Pause{true}), 2, 2),
      withByte(hello, 2, 3),   // no such role
      withByte(hello, 4, 24),  // hour 24
      withByte(hello, 7, 4),   // build longer than the message
      resized(hello, hello.size() - 1),
      resized(hello, hello.size() - 8),  // a hello of this version without the session's number
      std::vector<std::uint8_t>(largestMessageBytes + 1, protocolVersion),
  };
}

TEST(OnlineProtocol, BytesThatAreNoMessageDecodeToNothing) {
  int index = 0;
  for (const auto& bytes : notMessages()) {
    EXPECT_FALSE(decode(bytes)) << "case " << index;
    ++index;
  }
}

TEST(OnlineSession, TheInputDelayCoversTheWayTheJitterAndTheProgramsOffsetAndIsAtLeastAFrame) {
  // At the hellos: half the round trip for the way and as much for the programs' start.
  EXPECT_EQ(inputDelayFor(0), shortestDelayUs);
  EXPECT_EQ(inputDelayFor(10'000), shortestDelayUs);
  EXPECT_EQ(inputDelayFor(300'000), 300'000 + delayMarginUs);
  // From the running estimates: round trip, jitter, how far this side is ahead.
  struct Case {
    std::int64_t tripUs, jitterUs, leadUs, delayUs;
  };
  // A follower runs half a round trip and followerLagUs behind its leader: the least offset.
  const std::int64_t lag = followerLagUs;
  for (const Case& c :
       {Case{0, 0, 0, lag + delayMarginUs}, Case{100'000, 0, 0, 100'000 + lag + delayMarginUs},
        // Behind the other side: as far again; ahead: no more than a follower needs.
        Case{100'000, 10'000, -150'000, 220'000 + delayMarginUs},
        Case{100'000, 10'000, 150'000, 50'000 + 20'000 + 50'000 + lag + delayMarginUs},
        Case{300'000, 40'000, -160'000, 150'000 + 80'000 + 150'000 + lag + delayMarginUs},
        Case{300'000, 40'000, -400'000, 630'000 + delayMarginUs}, Case{20'000'000, 0, 0, longestDelayUs}}) {
    EXPECT_EQ(inputDelayFor(c.tripUs, c.jitterUs, c.leadUs), c.delayUs) << c.tripUs << " " << c.leadUs;
  }
}

TEST(OnlineSession, TheGuestsPaddleKeysArriveAsPlayer2s) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a", "j"},
      {"A", "J"},
      {"d", "l"},
      {"D", "L"},
      {"w", "i"},
      {"W", "I"},
      {"x", ","},
      {"X", ","},
      {"j", "j"},
      {"b", "b"},
      {"1", "1"},
      {std::string(1, keys::escape), std::string(1, keys::escape)},
      {scanKey(keys::f1Scan), scanKey(keys::f1Scan)},
  };
  for (const auto& [key, expected] : cases) EXPECT_EQ(asPlayer2Key(key), expected) << key;
  // And the host's of player 2 as player 1's: either side's keyboard steers its own paddle only.
  const std::vector<std::pair<std::string, std::string>> hostCases = {
      {"j", "a"}, {"J", "A"}, {"l", "d"}, {"L", "D"}, {"i", "w"}, {"I", "W"}, {",", "x"}, {"a", "a"}, {"b", "b"},
  };
  for (const auto& [key, expected] : hostCases) EXPECT_EQ(asPlayer1Key(key), expected) << key;
}

// Two sessions joined in memory, on a clock the test moves.
struct Pair {
  explicit Pair(std::string hostBuild = "build-a", std::string guestBuild = "build-a") {
    auto [one, two] = memoryPair();
    hostEnd = std::move(one);
    guestEnd = std::move(two);
    const auto clock = [this] { return nowUs; };
    host = std::make_unique<Session>(*hostEnd, SessionOptions{Role::host, hostBuild, {10, 20, 30}, clock});
    guest = std::make_unique<Session>(*guestEnd, SessionOptions{Role::guest, guestBuild, {1, 2, 3}, clock});
  }
  void exchange() {
    for (int i = 0; i < 3; ++i) {
      guest->poll();
      host->poll();
    }
  }
  std::int64_t nowUs = 0;
  std::unique_ptr<Transport> hostEnd;
  std::unique_ptr<Transport> guestEnd;
  std::unique_ptr<Session> host;
  std::unique_ptr<Session> guest;
};

TEST(OnlineSession, TheHellosStartBothSidesFromTheHostsTimeOfDayWithTheRoundTripsDelay) {
  Pair pair;
  pair.guest->poll();
  pair.nowUs += 100'000;
  // The host waited for its guest: it starts from its time of day when the guest came.
  pair.host->setClock({11, 22, 33});
  pair.host->poll();
  pair.nowUs += 100'000;
  pair.guest->poll();
  pair.nowUs += 40'000;
  // Its clock ticks on while the guest's hello comes back (the window sets it before every poll): the host
  // still starts from the time its answer told the guest.
  pair.host->setClock({11, 22, 34});
  pair.host->poll();
  ASSERT_EQ(pair.host->state(), State::playing);
  ASSERT_EQ(pair.guest->state(), State::playing);
  pair.host->setClock({12, 0, 0});
  for (const Session* side : {pair.host.get(), pair.guest.get()}) {
    EXPECT_EQ(side->startClock().hours, 11);
    EXPECT_EQ(side->startClock().minutes, 22);
    EXPECT_EQ(side->startClock().seconds, 33);
  }
  EXPECT_EQ(pair.guest->roundTripUs(), 200'000);
  EXPECT_EQ(pair.guest->inputDelayUs(), 200'000 + delayMarginUs);
  EXPECT_EQ(pair.host->roundTripUs(), 140'000);
  EXPECT_EQ(pair.host->dropped(), 0);
}

// A round trip longer than the hellos' repeat: the answer to the first hello comes after the second went out,
// and the round trip is still that of the hello it answers.
TEST(OnlineSession, ARoundTripLongerThanTheHellosRepeatIsMeasuredFromTheHelloAnswered) {
  std::int64_t nowUs = 0;
  const auto clock = [&nowUs] { return nowUs; };
  auto [hostEnd, guestNear] = memoryPair();
  DelayingTransport guestEnd(std::move(guestNear), 300'000, 0, clock);
  Session host(*hostEnd, SessionOptions{Role::host, "build-a", {10, 20, 30}, clock});
  Session guest(guestEnd, SessionOptions{Role::guest, "build-a", {1, 2, 3}, clock});
  guest.poll();
  host.poll();
  // The answer is on its way: due at 300 ms.
  guest.poll();
  nowUs = helloRepeatUs;
  guest.poll();
  host.poll();
  nowUs = 300'000;
  guest.poll();
  ASSERT_EQ(guest.state(), State::playing);
  EXPECT_EQ(guest.roundTripUs(), 300'000);
  EXPECT_EQ(guest.inputDelayUs(), 300'000 + delayMarginUs);
}

TEST(OnlineSession, AHostStartsOnceItHasItsRoundTripOrHasWaitedASecondForIt) {
  Pair heard;
  heard.guest->poll();
  heard.host->poll();
  heard.guest->poll();
  ASSERT_TRUE(heard.guest->readyToStart());
  heard.host->poll();
  EXPECT_TRUE(heard.host->readyToStart());

  // The guest's hello that carried the session's number back is lost: the host takes it by its asking again,
  // with no round trip to go by, and starts after a second.
  Pair lost;
  lost.guest->poll();
  lost.host->poll();
  lost.guest->poll();
  while (lost.hostEnd->receive()) {
  }
  lost.nowUs += peerAwayUs;
  lost.guest->poll();
  lost.host->poll();
  ASSERT_EQ(lost.host->state(), State::playing);
  EXPECT_FALSE(lost.host->readyToStart());
  lost.nowUs += roundTripWaitUs - 1;
  EXPECT_FALSE(lost.host->readyToStart());
  lost.nowUs += 1;
  EXPECT_TRUE(lost.host->readyToStart());
}

TEST(OnlineSession, ProgramTimePassesOnlyAsFarAsTheOtherSidesKeysAndTheyEnterInStampOrderHostFirst) {
  Pair pair;
  pair.exchange();
  ASSERT_EQ(pair.host->state(), State::playing);
  const std::int64_t delay = pair.host->inputDelayUs();
  ASSERT_EQ(delay, pair.guest->inputDelayUs());
  EXPECT_EQ(pair.host->mayRunToUs(), firstStampUs - 1);

  pair.guest->pressLocal("a", 1000);
  pair.host->pressLocal("d", 1000);
  pair.guest->pressLocal("b", 5000);
  pair.guest->reached(1000, true);
  pair.host->poll();
  EXPECT_EQ(pair.host->mayRunToUs(), 1000 + delay - 1);
  // Its own key is at the other side's limit plus one: it waits.
  EXPECT_FALSE(pair.host->nextKey(1'000'000));
  pair.guest->reached(3000, true);
  pair.host->poll();
  const std::optional<SessionKey> first = pair.host->nextKey(1'000'000);
  const std::optional<SessionKey> second = pair.host->nextKey(1'000'000);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->key, "d");
  EXPECT_EQ(first->from, Role::host);
  EXPECT_EQ(second->key, "j");
  EXPECT_EQ(second->atUs, 1000 + delay);
  // The guest's "b" at 5 ms plus the delay is past what the guest has said it sent up to.
  EXPECT_FALSE(pair.host->nextKey(1'000'000));
  pair.guest->reached(5000, true);
  pair.host->poll();
  EXPECT_FALSE(pair.host->nextKey(1'000'000));
  pair.guest->reached(5001, true);
  pair.host->poll();
  EXPECT_FALSE(pair.host->nextKey(5000 + delay - 1));
  const std::optional<SessionKey> third = pair.host->nextKey(5000 + delay);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->key, "b");

  // The guest enters the same keys in the same order.
  pair.host->reached(6000, true);
  pair.guest->poll();
  std::vector<std::string> order;
  while (std::optional<SessionKey> key = pair.guest->nextKey(1'000'000)) order.push_back(key->key);
  EXPECT_EQ(order, (std::vector<std::string>{"d", "j", "b"}));
  EXPECT_EQ(pair.host->dropped(), 0);
  EXPECT_EQ(pair.guest->dropped(), 0);
}

TEST(OnlineSession, MessagesThatAreNoneOrOutOfPlaceAreDroppedCountedAndNeverActedOn) {
  Pair pair;
  pair.exchange();
  pair.guest->reached(100'000, true);
  pair.host->poll();
  const std::int64_t limit = pair.host->mayRunToUs();
  const std::vector<std::vector<std::uint8_t>> garbage = notMessages();
  for (const auto& bytes : garbage) pair.guestEnd->send(bytes);
  // Well formed but out of place: keys stamped before what the guest said it had sent, a second guest's hello
  // from the host's side of the room, a hello in the host's role.
  pair.guestEnd->send(encode(Keys{{{limit, "d"}}}));
  pair.guestEnd->send(encode(Hello{Role::host, protocolVersion, 1, {1, 2, 3}, "build-a"}));
  pair.host->poll();
  EXPECT_EQ(pair.host->dropped(), static_cast<std::int64_t>(garbage.size()) + 2);
  EXPECT_EQ(pair.host->state(), State::playing);
  EXPECT_EQ(pair.host->mayRunToUs(), limit);
  EXPECT_FALSE(pair.host->nextKey(limit));
}

TEST(OnlineSession, EachSidesKeysAreItsOwnPlayersAndWhatItHoldsOfTheOthersIsBounded) {
  Pair pair;
  pair.exchange();
  pair.host->reached(1'000'000, true);
  pair.guest->reached(1'000'000, true);
  pair.host->poll();
  pair.guest->poll();
  const std::int64_t at = 1'500'000;
  struct Case {
    const char* what;
    Message message;
  };
  // Each sent by the guest to the host and, with the other player's keys, by the host to the guest.
  const auto cases = [&](const std::string& othersKey) {
    return std::vector<Case>{
        {"the other player's paddle key", Keys{{{at, "b"}, {at, othersKey}}}},
        {"keys stamped beyond the window ahead", Keys{{{1'000'000 + aheadLimitUs + 1, "b"}}}},
        {"a check beyond the window ahead", Check{2'000'000'000, 1}},
        {"a check between whole seconds", Check{1'500'000, 1}},
    };
  };
  for (const Case& c : cases("a")) pair.guestEnd->send(encode(c.message));
  for (const Case& c : cases("J")) pair.hostEnd->send(encode(c.message));
  pair.host->poll();
  pair.guest->poll();
  EXPECT_EQ(pair.host->dropped(), 4);
  EXPECT_EQ(pair.guest->dropped(), 4);
  EXPECT_FALSE(pair.host->nextKey(2'000'000));
  EXPECT_FALSE(pair.guest->nextKey(2'000'000));

  // Keys past what a side may hold are dropped, and the session goes on.
  const std::vector<StampedKey> many(mostKeysInMessage, StampedKey{at, "b"});
  for (std::size_t held = 0; held < mostHeldKeys; held += many.size()) pair.guestEnd->send(encode(Keys{many}));
  pair.guestEnd->send(encode(Keys{many}));
  pair.host->poll();
  EXPECT_EQ(pair.host->dropped(), 5);
  EXPECT_EQ(pair.host->state(), State::playing);

  // The host's keyboard steers player 1 whichever paddle keys it presses.
  pair.host->pressLocal("j", 1'000'000);
  pair.host->reached(1'100'000, true);
  pair.guest->poll();
  const std::optional<SessionKey> key = pair.guest->nextKey(2'000'000);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key, "a");
}

TEST(OnlineSession, APeerOfAnotherBuildOrProtocolIsRefusedWithBothNamed) {
  {
    Pair pair("build-a", "build-b");
    pair.exchange();
    for (Session* session : {pair.host.get(), pair.guest.get()}) {
      EXPECT_EQ(session->state(), State::ended);
      const std::string protocol = ", protocol " + std::to_string(protocolVersion);
      EXPECT_NE(session->endMessage().find("build build-a" + protocol), std::string::npos) << session->endMessage();
      EXPECT_NE(session->endMessage().find("build build-b" + protocol), std::string::npos) << session->endMessage();
    }
  }
  {
    // The host names the other version once the guest's hello carries its session's number back.
    Pair pair;
    Hello other{Role::guest, protocolVersion + 1, 1, {1, 2, 3}, "build-a"};
    pair.guestEnd->send(encode(other));
    pair.host->poll();
    EXPECT_EQ(pair.host->state(), State::connecting);
    const std::optional<Received> answer = pair.guestEnd->receive();
    ASSERT_TRUE(answer);
    other.session = std::get<Hello>(*decode(answer->bytes)).session;
    pair.guestEnd->send(encode(other));
    pair.host->poll();
    EXPECT_EQ(pair.host->state(), State::ended);
    EXPECT_NE(pair.host->endMessage().find("protocol " + std::to_string(protocolVersion + 1)), std::string::npos)
        << pair.host->endMessage();
    EXPECT_NE(pair.host->endMessage().find("protocol " + std::to_string(protocolVersion)), std::string::npos)
        << pair.host->endMessage();
    // The game goes on alone: nothing holds it.
    EXPECT_GT(pair.host->mayRunToUs(), std::int64_t{1} << 62);
  }
}

TEST(OnlineSession, SidesOfOneCommitPlayTogetherWhateverTheirCompilers) {
  Pair pair("1a2b3c gnu-12.2.0 Linux-x86_64", "1a2b3c clang-17.0.0 Emscripten-x86");
  pair.exchange();
  EXPECT_EQ(pair.host->state(), State::playing);
  EXPECT_EQ(pair.guest->state(), State::playing);
}

// The host's end of a room on a relay: every guest's messages under its name, and what the host sends to whom.
struct RoomEnd : Transport {
  void send(std::span<const std::uint8_t> bytes) override {
    sent.emplace_back(chosen, Bytes(bytes.begin(), bytes.end()));
  }
  void sendTo(const std::string& peer, std::span<const std::uint8_t> bytes) override {
    sent.emplace_back(peer, Bytes(bytes.begin(), bytes.end()));
  }
  void choose(const std::string& peer) override { chosen = peer; }
  std::optional<Received> receive() override {
    if (inbox.empty()) return std::nullopt;
    Received next = std::move(inbox.front());
    inbox.pop_front();
    return next;
  }
  std::deque<Received> inbox;
  std::vector<std::pair<std::string, Bytes>> sent;
  std::string chosen;
};

TEST(OnlineSession, TheHostPlaysWithTheFirstGuestToCarryItsSessionBackAndTellsAThirdTheGameIsFull) {
  RoomEnd room;
  std::int64_t nowUs = 0;
  Session host(room, SessionOptions{Role::host, "build-a", {10, 20, 30}, [&nowUs] { return nowUs; }});
  Hello hello{Role::guest, protocolVersion, 1, {1, 2, 3}, "build-a"};
  // Hellos without this session's number (a guest's first, or one kept from an earlier session of the room)
  // are answered, and take nothing.
  room.inbox.push_back({encode(hello), "first"});
  room.inbox.push_back({encode(hello), "third"});
  host.poll();
  EXPECT_EQ(host.state(), State::connecting);
  ASSERT_EQ(room.sent.size(), 2U);
  EXPECT_EQ(room.sent[0].first, "first");
  EXPECT_EQ(room.sent[1].first, "third");
  hello.session = std::get<Hello>(*decode(room.sent[0].second)).session;
  EXPECT_NE(hello.session, 0U);
  EXPECT_EQ(std::get<Hello>(*decode(room.sent[1].second)).session, hello.session);
  // The same room hosted again: a hello that carried the earlier session's number back takes nothing there.
  RoomEnd again;
  Session next(again, SessionOptions{Role::host, "build-a", {10, 20, 30}, [&nowUs] { return nowUs; }});
  again.inbox.push_back({encode(hello), "first"});
  next.poll();
  EXPECT_EQ(next.state(), State::connecting);
  ASSERT_EQ(again.sent.size(), 1U);
  EXPECT_NE(std::get<Hello>(*decode(again.sent[0].second)).session, hello.session);

  room.inbox.push_back({encode(hello), "first"});
  room.inbox.push_back({encode(hello), "third"});
  room.inbox.push_back({encode(Keys{{{500'000, "d"}}}), "third"});
  room.inbox.push_back({encode(Leave{}), "third"});
  host.poll();
  EXPECT_EQ(host.state(), State::playing);
  EXPECT_EQ(room.chosen, "first");
  EXPECT_EQ(host.refused(), 1);
  // The third device's other messages are never acted on: its Leave does not end the game.
  EXPECT_EQ(host.dropped(), 2);
  ASSERT_EQ(room.sent.size(), 3U);
  EXPECT_EQ(room.sent[2].first, "third");
  EXPECT_TRUE(std::holds_alternative<Full>(*decode(room.sent[2].second)));

  // The third guest, answered and so started, hears "full" as the host's first word after and says so; one that
  // had not been answered too.
  for (const std::size_t first : {std::size_t{1}, std::size_t{2}}) {
    auto [toGuest, fromHost] = memoryPair();
    Session third(*fromHost, SessionOptions{Role::guest, "build-a", {1, 2, 3}, [&nowUs] { return nowUs; }});
    third.poll();
    for (std::size_t i = first; i < room.sent.size(); ++i) toGuest->send(room.sent[i].second);
    third.poll();
    EXPECT_EQ(third.state(), State::ended);
    EXPECT_EQ(third.endMessage(), "This game already has two players");
  }
}

TEST(OnlineSession, APauseIsToldAndASideThatSaysNothingElseStillKeepsTheSessionAlive) {
  Pair pair;
  pair.exchange();
  Lockstep lockstep(*pair.host);
  const auto step = [&] { return lockstep.step(0, 1'000'000, [](const SessionKey&) {}); };
  pair.guest->pauseLocal(true);
  pair.host->poll();
  EXPECT_TRUE(pair.host->peerPaused());
  // A minute of pause: the paused side polls and says how far it has sent every second; the host stays,
  // held, and says why.
  for (int second = 0; second < 60; ++second) {
    pair.nowUs += keepAliveUs;
    pair.guest->poll();
    EXPECT_LT(step(), 1'000'000);
  }
  EXPECT_EQ(pair.host->state(), State::playing);
  EXPECT_EQ(lockstep.holdText(), peerPausedText);
  pair.guest->pauseLocal(false);
  step();
  EXPECT_FALSE(pair.host->peerPaused());
  // The pause's end is no wait yet: the waiting notice comes once it has held a frame after it, with the
  // link's round trip.
  EXPECT_EQ(lockstep.holdText(), "");
  pair.nowUs += waitingNoticeUs;
  step();
  EXPECT_EQ(lockstep.holdText(),
            std::string(waitingText) + " (round trip " + std::to_string(pair.host->roundTripUs() / 1000) + " ms)");
  EXPECT_EQ(pair.host->dropped(), 0);
}

// The side of the player in turn keys at once and the other at the input delay; at a prompt both key at the
// delay. Each case moves on from the last, as program time does.
TEST(OnlineSession, ThePlayerInTurnKeysAtOnceTheOtherAtTheDelayAndAPromiseIsKept) {
  Pair pair;
  pair.exchange();
  ASSERT_EQ(pair.host->state(), State::playing);
  // At a prompt the delay follows the link as measured (here a round trip of nothing): the same on both sides.
  pair.host->reached(1, true);
  pair.guest->reached(1, true);
  pair.host->poll();
  pair.guest->poll();
  pair.host->steering(0);
  pair.guest->steering(0);
  const std::int64_t delay = pair.host->inputDelayUs();
  ASSERT_EQ(delay, pair.guest->inputDelayUs());
  // The stamp of a key pressed on a side at a moment, read from what the other side is sent.
  const auto stampOf = [&pair](bool host, int steering, std::int64_t atUs) {
    Session& session = host ? *pair.host : *pair.guest;
    Transport& other = host ? *pair.guestEnd : *pair.hostEnd;
    session.steering(steering);
    session.reached(atUs, false);
    session.pressLocal("a", atUs);
    std::int64_t stamp = -1;
    while (std::optional<Received> received = other.receive()) {
      const std::optional<Message> message = decode(received->bytes);
      if (const auto* keys = std::get_if<Keys>(&*message)) stamp = keys->keys.back().atUs;
    }
    return stamp;
  };
  struct Case {
    bool host;
    int steering;
    std::int64_t atUs, stampUs;
  };
  const std::int64_t s = 1'000'000;
  for (const Case& c : {
           Case{true, 0, 1 * s, 1 * s + delay},   // the menu: the delay rule
           Case{false, 0, 1 * s, 1 * s + delay},  //
           Case{true, 1, 2 * s, 2 * s},           // player 1's turn: the host keys at once
           Case{false, 1, 2 * s, 2 * s + delay},  // and the guest follows
           Case{true, 2, 3 * s, 3 * s + delay},   // the turn passed
           Case{false, 2, 3 * s, 3 * s},          //
           // The lead passes: the new leader's keys enter at what it had promised, then at once.
           Case{false, 2, 4 * s, 4 * s},
           Case{false, 1, 4 * s + 10'000, 4 * s + 10'000 + delay},
           Case{true, 1, 4 * s + 10'000, 4 * s + 10'000},
           Case{false, 2, 4 * s + 20'000, 4 * s + 10'000 + delay},
           Case{false, 2, 5 * s, 5 * s},
           // Alone, player 1 steers: the host leads.
           Case{true, 1, 6 * s, 6 * s},
           Case{false, 1, 6 * s, 6 * s + delay},
       }) {
    EXPECT_EQ(stampOf(c.host, c.steering, c.atUs), c.stampUs)
        << (c.host ? "host" : "guest") << " steering " << c.steering << " at " << c.atUs;
  }
  // Never before the time the host's wait can take it at.
  pair.host->steering(1);
  pair.host->pressLocal("d", 7 * s, 7 * s + 5);
  std::int64_t last = -1;
  while (std::optional<Received> received = pair.guestEnd->receive()) {
    const std::optional<Message> message = decode(received->bytes);
    if (const auto* keys = std::get_if<Keys>(&*message)) last = keys->keys.back().atUs;
  }
  EXPECT_EQ(last, 7 * s + 5);
}

// Both sides lead (their moments apart): they would wait for each other for ever, so a leader held for
// leadGivenUpUs keys and promises at the delay, and both go on.
TEST(OnlineSession, TwoSidesThatBothLeadDoNotWaitForEachOtherForEver) {
  Pair pair;
  pair.exchange();
  Lockstep hostStep(*pair.host);
  Lockstep guestStep(*pair.guest);
  pair.host->steering(1);
  pair.guest->steering(2);
  std::int64_t hostUs = 0;
  std::int64_t guestUs = 0;
  for (int tick = 0; tick < 2000; ++tick) {
    pair.nowUs += 1000;
    hostUs = hostStep.step(hostUs, hostUs + 1000, [](const SessionKey&) {});
    guestUs = guestStep.step(guestUs, guestUs + 1000, [](const SessionKey&) {});
  }
  EXPECT_GT(hostUs, 2'000'000 - 2 * leadGivenUpUs);
  EXPECT_GT(guestUs, 2'000'000 - 2 * leadGivenUpUs);
}

// A follower whose wait woke late, its clock already past the wait's end and past what the leader has sent, is
// held there: a key the leader stamps for the time between enters in that wait still, at its stamp, as it did on
// the leader's side, and only then may the wait end.
TEST(OnlineSession, AClockPastTheLeadersWordHoldsTheWaitUntilTheKeysOfTheTimeBetweenAreIn) {
  Pair pair;
  pair.exchange();
  Lockstep hostStep(*pair.host);
  Lockstep guestStep(*pair.guest);
  pair.host->steering(1);
  pair.guest->steering(1);
  std::vector<SessionKey> entered;
  const auto enter = [&](const SessionKey& key) { entered.push_back(key); };
  // The guest has promised its keys to a delay past 160 ms; the host leads to 200 ms and says so.
  guestStep.step(160'000, 160'000, enter);
  EXPECT_EQ(hostStep.step(200'000, 200'000, [](const SessionKey&) {}), 200'000);
  // The guest's wait goes to 250 ms; its clock is at 260 ms when it steps.
  EXPECT_LE(guestStep.step(260'000, 250'000, enter), 200'000);
  EXPECT_TRUE(entered.empty());
  pair.host->pressLocal("d", 230'000);
  EXPECT_EQ(hostStep.step(230'000, 246'000, [](const SessionKey&) {}), 246'000);
  EXPECT_LE(guestStep.step(260'000, 250'000, enter), 246'000);
  EXPECT_EQ(hostStep.step(246'000, 262'000, [](const SessionKey&) {}), 262'000);
  EXPECT_EQ(guestStep.step(260'000, 250'000, enter), 250'000);
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(entered[0].atUs, 230'000);
  EXPECT_EQ(entered[0].from, Role::host);
}

// Two sides in real time through a link of 50 ms each way, give or take 10 ms, on a clock the test moves: each
// side's moment comes from its own program time as a game's does (the menu, then a rally whose turn passes
// every 3 s). The input delay follows the link in the menu so that nothing holds there; in the rally the
// leader's keys enter at once and the follower's at the delay, the delay does not change, the former leader
// holds once at each change of the lead for about a round trip and nothing else holds; both sides enter the
// same keys at the same times.
TEST(OnlineSession, InPlayTheLeaderNeverWaitsAndTheLeadPassesWithOneHoldOfARoundTrip) {
  std::int64_t nowUs = 0;
  const auto clock = [&nowUs] { return nowUs; };
  auto [hostNear, guestNear] = memoryPair();
  DelayingTransport hostEnd(std::move(hostNear), 50'000, 10'000, clock, 7);
  DelayingTransport guestEnd(std::move(guestNear), 50'000, 10'000, clock, 8);
  Session host(hostEnd, SessionOptions{Role::host, "build-a", {10, 20, 30}, clock});
  Session guest(guestEnd, SessionOptions{Role::guest, "build-a", {1, 2, 3}, clock});
  constexpr std::int64_t menuEndUs = 4'000'000;
  constexpr std::int64_t turnUs = 3'000'000;
  constexpr std::int64_t endUs = menuEndUs + 4 * turnUs;
  const auto steeringAt = [](std::int64_t programUs) {
    if (programUs < menuEndUs) return 0;
    return (programUs - menuEndUs) / turnUs % 2 == 0 ? 1 : 2;
  };
  struct Side {
    Side(Session& of, int playing, std::int64_t everyUs) : session(of), player(playing), pressEveryUs(everyUs) {}
    Session& session;
    int player;
    std::int64_t pressEveryUs;
    Lockstep lockstep{session};
    bool started = false;
    std::int64_t programUs = 0;
    std::int64_t nextPressUs = 0;
    std::int64_t holdSinceUs = -1;
    // Each hold: the program time it held at and how long, in real time.
    std::vector<std::pair<std::int64_t, std::int64_t>> holds;
    std::vector<std::pair<std::int64_t, std::string>> entered;
    // Each key pressed in play: the program time, and whether in its own player's turn.
    std::vector<std::pair<std::int64_t, bool>> pressed;
    std::set<std::int64_t> delaysInRally;
  };
  Side sides[] = {{host, 1, 137'000}, {guest, 2, 151'000}};
  while (sides[0].programUs < endUs || sides[1].programUs < endUs) {
    nowUs += 1000;
    for (Side& side : sides) {
      if (!side.started) {
        side.session.poll();
        side.started = side.session.readyToStart();
        continue;
      }
      const int steering = steeringAt(side.programUs);
      side.session.steering(steering);
      if (steering != 0) side.delaysInRally.insert(side.session.inputDelayUs());
      if (side.programUs >= side.nextPressUs) {
        side.session.pressLocal(side.player == 1 ? "d" : "a", side.programUs);
        if (steering != 0) side.pressed.emplace_back(side.programUs, steering == side.player);
        side.nextPressUs = side.programUs + side.pressEveryUs;
      }
      const std::int64_t targetUs = side.programUs + 1000;
      side.programUs = side.lockstep.step(
          side.programUs, targetUs, [&side](const SessionKey& key) { side.entered.emplace_back(key.atUs, key.key); });
      const bool held = side.programUs < targetUs;
      if (held && side.holdSinceUs < 0) side.holdSinceUs = nowUs;
      if (!held && side.holdSinceUs >= 0) {
        side.holds.emplace_back(side.programUs, nowUs - side.holdSinceUs);
        side.holdSinceUs = -1;
      }
    }
    ASSERT_LT(nowUs, 2 * endUs) << "the two sides do not get on";
  }
  ASSERT_EQ(host.state(), State::playing);
  // The link as measured: the round trip of 100 ms, its jitter a few ms.
  EXPECT_NEAR(host.roundTripUs(), 100'000, 15'000);
  EXPECT_NEAR(guest.roundTripUs(), 100'000, 15'000);
  // Both enter the same keys at the same times.
  const std::size_t common = std::min(sides[0].entered.size(), sides[1].entered.size());
  EXPECT_GT(common, 100U);
  for (std::size_t i = 0; i < common; ++i) ASSERT_EQ(sides[0].entered[i], sides[1].entered[i]) << "key " << i;
  const std::set<std::pair<std::int64_t, std::string>> entered(sides[0].entered.begin(),
                                                               sides[0].entered.begin() + common);
  for (const Side& side : sides) {
    const char* name = side.player == 1 ? "host" : "guest";
    ASSERT_EQ(side.delaysInRally.size(), 1U) << name << ": the delay changed inside the rally";
    const std::int64_t delay = *side.delaysInRally.begin();
    const std::string key = side.player == 1 ? "d" : "j";
    int atOnce = 0;
    for (const auto& [atUs, ownTurn] : side.pressed) {
      if (atUs > endUs - 1'000'000) break;
      // A moment after the lead came, its keys still enter at the horizon it had promised.
      if (ownTurn && (atUs - menuEndUs) % turnUs < 2 * delay) continue;
      EXPECT_TRUE(entered.count({ownTurn ? atUs : atUs + delay, key}))
          << name << (ownTurn ? " in its turn" : " following") << " at " << atUs << " delay " << delay;
      atOnce += ownTurn ? 1 : 0;
    }
    EXPECT_GT(atOnce, 20) << name;
    std::map<std::int64_t, int> holdsAtChange;
    for (const auto& [atUs, heldUs] : side.holds) {
      // While the programs start a side holds for the other's; a follower holds for a moment at each of the
      // leader's words, for less than a frame.
      if (atUs < 1'000'000 || heldUs <= shortestDelayUs) continue;
      // No hold in the menu, nor in a turn but once as the lead passes, for about a round trip.
      EXPECT_GE(atUs, menuEndUs) << name << " held " << heldUs << " us at " << atUs;
      const std::int64_t sinceChangeUs = (atUs - menuEndUs) % turnUs;
      EXPECT_LT(sinceChangeUs, 400'000) << name << " held " << heldUs << " us at " << atUs;
      EXPECT_LT(heldUs, 180'000) << name << " held at " << atUs;
      ++holdsAtChange[(atUs - menuEndUs) / turnUs];
    }
    for (const auto& [turn, count] : holdsAtChange) EXPECT_EQ(count, 1) << name << " at the change to turn " << turn;
  }
}

TEST(OnlineSession, EqualChecksAreCountedAndADifferenceEndsTheSessionOnBothSides) {
  Pair pair;
  pair.exchange();
  pair.host->check(1'000'000, 11);
  pair.guest->check(1'000'000, 11);
  pair.guest->check(2'000'000, 12);
  pair.host->poll();
  pair.guest->poll();
  EXPECT_EQ(pair.host->checksMatched(), 1);
  EXPECT_EQ(pair.guest->checksMatched(), 1);
  pair.host->check(2'000'000, 13);
  pair.guest->poll();
  for (Session* session : {pair.host.get(), pair.guest.get()}) {
    EXPECT_EQ(session->state(), State::ended);
    EXPECT_TRUE(session->differed());
    EXPECT_NE(session->endMessage().find("2.000 s"), std::string::npos) << session->endMessage();
  }
}

TEST(OnlineSession, LeavingAndSilenceEndTheSession) {
  Pair pair;
  pair.exchange();
  pair.guest->leave();
  pair.host->poll();
  EXPECT_EQ(pair.host->state(), State::ended);
  EXPECT_EQ(pair.host->endMessage(), "The other player has left");

  Pair quiet;
  quiet.exchange();
  quiet.nowUs += waitingNoticeUs - 1;
  EXPECT_FALSE(quiet.host->holdingNotice(true));
  quiet.nowUs += waitingNoticeUs;
  EXPECT_TRUE(quiet.host->holdingNotice(true));
  EXPECT_FALSE(quiet.host->holdingNotice(true));
  quiet.host->poll();
  EXPECT_EQ(quiet.host->state(), State::playing);
  quiet.nowUs += silenceLimitUs;
  quiet.host->poll();
  EXPECT_EQ(quiet.host->state(), State::ended);
  EXPECT_NE(quiet.host->endMessage().find("No word from the other player"), std::string::npos);
}

// A relay connection that drops: while down, what this side sends and what was sent to it are lost, and it
// says it is reconnecting; up again, it says it came back.
class DroppingLink : public Transport {
 public:
  explicit DroppingLink(std::unique_ptr<Transport> inner) : inner_(std::move(inner)) {}
  void send(std::span<const std::uint8_t> bytes) override {
    if (!down) inner_->send(bytes);
  }
  std::optional<Received> receive() override {
    while (down && inner_->receive()) {
    }
    return down ? std::nullopt : inner_->receive();
  }
  Link link() const override { return down ? Link::reconnecting : Link::up; }
  std::int64_t reconnects() const override { return reconnects_; }
  void setDown(bool on) {
    if (down && !on) ++reconnects_;
    down = on;
  }
  bool down = false;

 private:
  std::unique_ptr<Transport> inner_;
  std::int64_t reconnects_ = 0;
};

TEST(OnlineSession, AfterADropBothSidesAskAgainAndTakeEveryKeyOnceWithNoHoleAndNoBlameForTheFriend) {
  auto [one, two] = memoryPair();
  DroppingLink hostLink(std::move(one));
  DroppingLink guestLink(std::move(two));
  std::int64_t nowUs = 0;
  const auto clock = [&] { return nowUs; };
  Session host(hostLink, SessionOptions{Role::host, "build-a", {10, 20, 30}, clock});
  Session guest(guestLink, SessionOptions{Role::guest, "build-a", {1, 2, 3}, clock});
  const auto exchange = [&] {
    for (int i = 0; i < 4; ++i) {
      guest.poll();
      host.poll();
    }
  };
  exchange();
  ASSERT_EQ(guest.state(), State::playing);
  const auto taken = [](Session& session, std::int64_t upToUs) {
    std::vector<std::string> keys;
    while (std::optional<SessionKey> key = session.nextKey(upToUs)) {
      if (key->from == Role::host) keys.push_back(key->key);
    }
    return keys;
  };
  // A key before the drop, taken; one lost with the guest's link, and its "sent up to".
  host.pressLocal("w", 0);
  host.reached(100'000, true);
  guest.poll();
  EXPECT_EQ(taken(guest, 100'000), std::vector<std::string>{"w"});
  guestLink.setDown(true);
  host.pressLocal("a", 200'000);
  host.reached(300'000, true);
  nowUs += 1'000'000;
  guest.poll();
  EXPECT_EQ(guest.relayNotice(), "Reconnecting to the relay...");
  // Back: the host's next key and "sent up to" arrive before the host heard the guest ask; they follow the
  // hole of the lost key and must not be taken alone.
  guestLink.setDown(false);
  host.pressLocal("d", 400'000);
  host.reached(500'000, true);
  guest.poll();
  EXPECT_EQ(guest.relayNotice(), "");
  EXPECT_LT(guest.mayRunToUs(), 300'000);
  host.poll();
  guest.poll();
  EXPECT_GE(guest.mayRunToUs(), 500'000);
  EXPECT_EQ(taken(guest, 1'000'000), (std::vector<std::string>{"a", "d"}));

  // The relay away for over a minute: both hold and say the relay is lost, never the friend; back, a key
  // pressed meanwhile arrives, and nothing is taken twice.
  hostLink.setDown(true);
  guestLink.setDown(true);
  host.pressLocal("x", 600'000);
  host.reached(700'000, true);
  for (int second = 0; second < 70; ++second) {
    nowUs += 1'000'000;
    guest.poll();
    host.poll();
  }
  for (Session* side : {&host, &guest}) {
    EXPECT_NE(side->relayNotice().find("The relay is lost"), std::string::npos) << side->relayNotice();
    EXPECT_EQ(side->state(), State::playing) << side->endMessage();
  }
  hostLink.setDown(false);
  guestLink.setDown(false);
  exchange();
  EXPECT_GE(guest.mayRunToUs(), 700'000);
  EXPECT_EQ(taken(guest, 1'000'000), std::vector<std::string>{"x"});
  // What was sent again is known for what it is: nothing counted as dropped.
  EXPECT_EQ(guest.dropped(), 0);
  EXPECT_EQ(host.dropped(), 0);
  EXPECT_EQ(host.state(), State::playing);
  EXPECT_EQ(guest.state(), State::playing);
}

TEST(OnlineRoomCode, ACodeIsReadableTypedBackAndFresh) {
  RoomBytes zeros{};
  EXPECT_EQ(roomCode(zeros), "0000-0000-0000-0000");
  RoomBytes ones;
  ones.fill(0xff);
  EXPECT_EQ(roomCode(ones), "ZZZZ-ZZZZ-ZZZZ-ZZZZ");
  const RoomBytes counting = {0x00, 0x44, 0x32, 0x14, 0xc7, 0x42, 0x54, 0xb6, 0x35, 0xcf};
  EXPECT_EQ(roomCode(counting), "0123-4567-89AB-CDEF");
  EXPECT_EQ(normalRoomCode("o123 4567 89ab cdef"), "0123-4567-89AB-CDEF");
  EXPECT_EQ(normalRoomCode("0i2L-4567-89AB-CDEF"), "0121-4567-89AB-CDEF");
  EXPECT_FALSE(normalRoomCode("0123-4567-89AB-CDE"));
  EXPECT_FALSE(normalRoomCode("0123-4567-89AB-CDEU"));
  std::set<std::string> codes;
  for (int i = 0; i < 8; ++i) {
    const std::optional<RoomBytes> bytes = secureRoomBytes();
    ASSERT_TRUE(bytes);
    codes.insert(roomCode(*bytes));
  }
  EXPECT_EQ(codes.size(), 8U);
}

}  // namespace
}  // namespace qx::online
