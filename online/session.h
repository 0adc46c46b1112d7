// One side of an online game in lockstep: the hellos, the input delay, the wait rule, the keys of both sides in one
// order, the checks.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "online/protocol.h"
#include "online/transport.h"

namespace qx::online {

// The input delay never goes below a frame (pacing: 40 ms of work and 1 ms a turn), and a hold longer than
// one is told.
inline constexpr std::int64_t shortestDelayUs = 41'000;
// Added for the time a message takes to be handled and the step of "sent up to".
inline constexpr std::int64_t delayMarginUs = 20'000;
// Nor above this, far inside what the other side takes ahead (aheadLimitUs), whatever a link measures.
inline constexpr std::int64_t longestDelayUs = 2'000'000;
// A round trip (from the echo of a clock) longer than this is no measure of the link but of a hole in it.
inline constexpr std::int64_t longestTripUs = 10'000'000;
// The guest says hello again this often until the host answers.
inline constexpr std::int64_t helloRepeatUs = 250'000;
// A side held this long says so; one that hears nothing this long ends the session.
inline constexpr std::int64_t waitingNoticeUs = shortestDelayUs;
inline constexpr std::int64_t silenceLimitUs = 15'000'000;
// No key is stamped before this program time: each side has sent the other every key before it from the
// start, so that neither holds for the other's first word.
inline constexpr std::int64_t firstStampUs = shortestDelayUs;
// A "sent up to" goes out when it has moved this far (a frame of a display at 60 Hz), and always before a side
// holds: some 60 a second, which the relay's front lets through (docs/ONLINE.md, "The relay's limits").
inline constexpr std::int64_t sentUpToStepUs = 16'000;
// How far a follower runs behind its leader beyond a one-way delay, at most: the leader's word goes at its
// step (a window's frame of 16 ms), the follower takes it at its own, and each says how far it has sent only
// every sentUpToStepUs.
inline constexpr std::int64_t followerLagUs = 60'000;
// A side that has sent nothing this long (held, paused, at a prompt) says how far it has sent again, so
// that silence means the other side is gone.
inline constexpr std::int64_t keepAliveUs = 1'000'000;
// A side that hears nothing this long while playing (the other side keeps its word every keepAliveUs) takes
// it that what it sent may have been lost, and asks again; so does a side whose relay connection came back.
inline constexpr std::int64_t peerAwayUs = 3'000'000;
// A hello of this number while playing asks the other side to send again what it may have lost; a hello
// of any other number answers it.
inline constexpr std::uint8_t rejoinHello = 0;
// A relay connection down this long is said to be lost (the session still takes it back when it returns).
inline constexpr std::int64_t relayLostUs = 60'000'000;
// A side that leads never waits for the other but when both took the lead (their moments apart by more than
// the input delay, which a rally's length never is): held this long, it keys at the input delay.
inline constexpr std::int64_t leadGivenUpUs = 500'000;
// A host whose hellos are done waits this long at most for its round trip before its program starts.
inline constexpr std::int64_t roundTripWaitUs = 1'000'000;
// What a side holds of the other's is bounded: keys and checks stamped further than this ahead of the
// program time it has reached are dropped (the other side can be ahead by its input delay and this one's),
// and so are keys beyond this many held.
inline constexpr std::int64_t aheadLimitUs = 10'000'000;
inline constexpr std::size_t mostHeldKeys = 4096;

// The word a build's id begins with: its commit. Sides of one commit play together whatever their compilers
// (the checks would tell if they computed apart).
std::string commitOf(const std::string& build);

// The input delay before the link is measured as it goes: half the round trip for the way, as much again for
// the difference of the two programs' start (about a one-way delay), plus the margin; at least a frame.
std::int64_t inputDelayFor(std::int64_t roundTripUs);

// The input delay from the running estimates: half the round trip, twice its mean deviation (the jitter), how
// far this side's program is behind the other's (leadUs negative; at least as far as a follower is behind its
// leader: half the round trip and followerLagUs), and the margin; from a frame to longestDelayUs.
std::int64_t inputDelayFor(std::int64_t roundTripUs, std::int64_t jitterUs, std::int64_t leadUs);

// A guest's paddle key of player 1 as player 2's key for the same move (the
// down keys both as the comma); any other key as it is.
std::string asPlayer2Key(const std::string& key);
// A host's paddle key of player 2 as player 1's for the same move (the comma as x); any other key as it is.
std::string asPlayer1Key(const std::string& key);

enum class State { connecting, playing, ended };

// A guest gives up when no host answers in this long.
inline constexpr std::int64_t joinLimitUs = 30'000'000;

// A native host's real clock for its session: the steady clock in
// microseconds, the same for every process of the machine.
std::int64_t steadyClockUs();

struct SessionOptions {
  Role role = Role::host;
  std::string build;
  // This side's time of day: the host's is the one both programs start from.
  TimeOfDay clock;
  // A real clock in microseconds, for the round trip and the silences.
  std::function<std::int64_t()> realUs;
};

// A key of either side in the order both enter them.
struct SessionKey {
  std::int64_t atUs = 0;
  std::string key;
  Role from = Role::host;
};

// Program time may pass T only when this side holds the other's keys up to T:
// its host asks mayRunToUs() in its waits, enters the keys nextKey() gives at
// their times, and holds program time (as a pause does) while the other side
// is behind. Once the session ends the local game goes on alone.
class Session {
 public:
  Session(Transport& transport, SessionOptions options);

  // Take in what has arrived, say hello again while connecting, end the
  // session after a silence. Never blocks.
  void poll();

  State state() const { return state_; }
  Role role() const { return options_.role; }
  // Why the session ended, for the player.
  const std::string& endMessage() const { return endMessage_; }
  // The checks differed: the session ended for that.
  bool differed() const { return differed_; }
  // Seconds whose checks both sides gave and found equal.
  std::int64_t checksMatched() const { return checksMatched_; }
  // The time of day both programs start from (the host's), once playing.
  TimeOfDay startClock() const { return startClock_; }
  // This side's time of day now, while connecting: a host that waits for its guest starts from the time the
  // guest came, not the time it began to wait. Once the host has told a guest its time of day (its first
  // answer) that time stays: the guest starts from the answer it heard, and the host's clock may have ticked
  // on by the time the guest's hello comes back.
  void setClock(const TimeOfDay& clock) {
    if (state_ == State::connecting && !clockTold_) options_.clock = clock;
  }
  // The hellos are done and the program may start: on a guest half its round trip after (when the host has
  // its answer, so that both start together); on a host once it has its round
  // trip (from its answer to the hello that carried its session's number back) or has waited roundTripWaitUs
  // for it (a guest whose first such hello was lost and came back by asking again), so that
  // the time its own program takes to start is not counted in the round trip.
  bool readyToStart() const;
  std::int64_t inputDelayUs() const { return delayUs_; }
  // The round trip: at the hellos, then the running estimate; and its mean deviation.
  std::int64_t roundTripUs() const { return roundTripUs_; }
  std::int64_t jitterUs() const { return jitterUs_; }
  // How far this side's program time is ahead of the other's at the same moment (negative: behind).
  std::int64_t leadUs() const { return leadUs_; }
  // The player whose keys steer now (1 or 2; platform.steeringPlayer()), 0 where the delay rule holds (the
  // menu, the prompts, the time between points). The side of the player in turn leads: its keys enter at
  // once and it runs as far as the other side's promise; the other follows its "sent up to", and its keys
  // enter at the input delay. Outside a rally the input delay follows the running estimates.
  void steering(int player);
  // The input delay a key pressed now takes: 0 while this side leads, else the input delay.
  std::int64_t keyDelayUs() const;
  // Messages that were not this protocol's, of the wrong size, out of place, or from a guest the host does not
  // play with: dropped.
  std::int64_t dropped() const { return dropped_; }
  // Guests the host told that it already plays with another.
  std::int64_t refused() const { return refused_; }
  // The other side's player has paused (its program time holds until it goes on).
  bool peerPaused() const { return peerPaused_; }
  // While the relay connection is down, what the player is told ("Reconnecting to the relay...", then that
  // the relay is lost); empty while it stands.
  std::string relayNotice() const;

  // A key pressed on this side at program time nowUs: sent with its stamp
  // (nowUs plus keyDelayUs(), never before earliestUs, the first time the
  // host's wait can take a key at, nor before a key already entered) and
  // entered at that time here too. The paddle keys of either player steer
  // this side's own.
  void pressLocal(const std::string& key, std::int64_t nowUs, std::int64_t earliestUs = 0);
  // This side's program time has reached nowUs: say how far its keys are
  // sent (at once when flush, as before holding).
  void reached(std::int64_t nowUs, bool flush);
  // How far program time may go now: to the other side's "sent up to", or
  // anywhere once the session ended.
  std::int64_t mayRunToUs() const;
  // The next key to enter, at or before upToUs and mayRunToUs(), in stamp
  // order (ties: the host's first); nothing when none may enter yet.
  std::optional<SessionKey> nextKey(std::int64_t upToUs);
  // This side's check hash at a whole second; a difference from the other's ends the session.
  void check(std::int64_t atUs, std::uint64_t hash);
  // This side's pause begins or ends: the other side is told.
  void pauseLocal(bool on);
  // This side leaves (F8, its program ended): the other side is told.
  void leave();
  // A host holding program time for the other side calls this: true once, when it has held long enough to say so.
  bool holdingNotice(bool holding);

 private:
  // Whether the relay connection is down or came back since the last look.
  void watchLink();
  void handle(const Message& message, const std::string& from);
  void handleHello(const Hello& hello, const std::string& from);
  // This side's hello of this number, with its public key for the session.
  Hello ownHello(std::uint8_t number) const;
  // Sent, unless this side waits for the other to answer its asking again (always: whatever happens).
  void send(const Message& message, bool always = false);
  // What the other side may have lost: this side's keys since its last check, pause and "sent up to";
  // first a hello that asks for the same (ask) or answers.
  void sendAgain(bool ask);
  // These keys of the other side's were sent again and taken before.
  bool takenBefore(const std::vector<StampedKey>& keys);
  void end(const std::string& message);
  void compareChecks();
  void sendSentUpTo(bool always = false);
  // What a "sent up to" tells of the link: a round trip and how far the other side's program is.
  void measureLink(const SentUpTo& sent);

  Transport& transport_;
  SessionOptions options_;
  State state_ = State::connecting;
  std::string endMessage_;
  bool differed_ = false;
  std::int64_t checksMatched_ = 0;
  TimeOfDay startClock_;
  std::int64_t delayUs_ = shortestDelayUs + delayMarginUs;
  std::int64_t roundTripUs_ = 0;
  std::int64_t jitterUs_ = 0;
  std::int64_t leadUs_ = 0;
  bool leadKnown_ = false;
  // The last real clock the other side sent, and when it came.
  std::int64_t peerClockUs_ = 0;
  std::int64_t peerClockHeardUs_ = -1;
  int steering_ = 0;
  // Two sides that both took the lead (their moments apart by more than the input delay) would wait for each
  // other for ever: a leader held longer than leadGivenUpUs keys at the input delay until the moment changes.
  bool leadHeld_ = false;
  // The lead came to this side and its horizon is not yet passed: its first word past it goes at once.
  bool leadCame_ = false;
  std::int64_t lastEnteredUs_ = 0;
  Role lastEnteredFrom_ = Role::host;
  std::int64_t dropped_ = 0;
  std::int64_t refused_ = 0;
  bool peerPaused_ = false;
  bool localPaused_ = false;
  // The guest the host plays with, once one's hello carried this session's number back.
  std::optional<std::string> guest_;
  // The host's fresh random number for this session; on a guest, the host's once it answered.
  std::uint64_t session_ = 0;
  // A guest has heard the host say more than hello while playing.
  bool heardPlay_ = false;
  std::int64_t lastSentUs_ = 0;

  std::uint8_t helloNumber_ = 0;
  std::int64_t helloSentUs_ = -1;
  // When each hello went out, by its number: an answer may come after the next hello.
  std::map<std::uint8_t, std::int64_t> helloTimes_;
  // When the host last answered a guest's hello of each number (-1: never). A hello kept from an earlier session
  // may share a number with the friend's: the round trip then comes out shorter, and the lockstep holds more.
  std::array<std::int64_t, 256> answeredUs_ = filledWithNoTime();
  static constexpr std::array<std::int64_t, 256> filledWithNoTime() {
    std::array<std::int64_t, 256> times{};
    times.fill(-1);
    return times;
  }
  bool roundTripKnown_ = false;
  // The host has answered a hello with its time of day, the one both programs start from.
  bool clockTold_ = false;
  std::int64_t playingSinceUs_ = -1;
  std::int64_t lastHeardUs_ = 0;
  std::int64_t holdingSinceUs_ = -1;
  bool noticeGiven_ = false;

  // What this side has promised and what the other has.
  std::int64_t promisedUs_ = firstStampUs - 1;
  std::int64_t sentUpToUs_ = firstStampUs - 1;
  std::int64_t peerUpToUs_ = firstStampUs - 1;
  std::int64_t lastLocalStampUs_ = 0;
  std::int64_t reachedUs_ = 0;
  std::deque<SessionKey> localKeys_;
  std::deque<SessionKey> peerKeys_;
  // This side's keys the other has not shown it has (by a check at or after their stamps), for sendAgain.
  std::deque<StampedKey> sentKeys_;
  // The other side's keys taken since this side's last check (lastCheckUs_), and how many of them the
  // other has sent again since its last hello: a key sent again is taken once.
  std::deque<StampedKey> peerKeysTaken_;
  std::size_t againAt_ = 0;
  // From a hello while playing until a key is taken anew: what comes may be sent again.
  bool sendingAgain_ = false;
  std::int64_t lastCheckUs_ = -1;
  // Since this side's relay connection dropped or the other fell silent, until the other answers its asking
  // again: the other side's keys and "sent up to" wait for that answer (what came between may have a hole).
  bool awaitingPeer_ = false;
  std::int64_t linkDownSinceUs_ = -1;
  std::int64_t reconnectsSeen_ = 0;
  std::map<std::int64_t, std::uint64_t> localChecks_;
  std::map<std::int64_t, std::uint64_t> peerChecks_;
};

}  // namespace qx::online
