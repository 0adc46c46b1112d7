#include "online/session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <type_traits>

#include "input/paddle_keys.h"
#include "online/room_code.h"
#include "platform/timeline.h"

namespace qx::online {

std::int64_t steadyClockUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
namespace {

std::string versionName(std::uint8_t protocol, const std::string& build) {
  return "build " + build + ", protocol " + std::to_string(protocol);
}

std::string seconds(std::int64_t us) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(us) / 1e6);
  return text;
}

}  // namespace

std::int64_t inputDelayFor(std::int64_t roundTripUs) { return std::max(shortestDelayUs, roundTripUs + delayMarginUs); }

std::int64_t inputDelayFor(std::int64_t roundTripUs, std::int64_t jitterUs, std::int64_t leadUs) {
  // This side's promise must reach the other side ahead of where that is: further the further this side is
  // behind it (a side ahead needs no more). In a rally a follower runs a one-way delay and followerLagUs behind
  // its leader, and the delay is the follower's there, so it covers that too.
  const std::int64_t offset = std::max(-leadUs, roundTripUs / 2 + followerLagUs);
  const std::int64_t delay = roundTripUs / 2 + 2 * jitterUs + offset + delayMarginUs;
  return std::clamp(delay, shortestDelayUs, longestDelayUs);
}

// Without a space find() gives npos, and the whole string counts as the commit.
std::string commitOf(const std::string& build) { return build.substr(0, build.find(' ')); }

std::string asPlayer2Key(const std::string& key) {
  if (key.size() != 1) return key;
  const std::size_t at = player1Keys.find(key[0]);
  if (at == std::string_view::npos) return key;
  // Keys are matched by position in the two lists; a position past the end of player2Keys takes
  // its last key.
  return std::string(1, player2Keys[std::min(at, player2Keys.size() - 1)]);
}

std::string asPlayer1Key(const std::string& key) {
  if (key.size() != 1) return key;
  const std::size_t at = player2Keys.find(key[0]);
  if (at == std::string_view::npos) return key;
  return std::string(1, player1Keys[at]);
}

namespace {

// A key of the other player's paddle: the host's are player 1's, the guest's player 2's.
bool othersPaddleKey(Role sender, const std::string& key) {
  const std::string_view others = sender == Role::host ? player2Keys : player1Keys;
  return key.size() == 1 && others.find(key[0]) != std::string_view::npos;
}

}  // namespace

Session::Session(Transport& transport, SessionOptions options) : transport_(transport), options_(std::move(options)) {
  lastHeardUs_ = options_.realUs();
  if (options_.role == Role::host) {
    std::array<std::uint8_t, 8> bytes{};
    if (!secureBytes(bytes)) {
      end("This machine gives no secure random numbers: no game can be hosted");
      return;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) session_ |= std::uint64_t{bytes[i]} << (8 * i);
    // 0 is a guest's word for "no session heard yet".
    if (session_ == 0) session_ = 1;
  }
}

Hello Session::ownHello(std::uint8_t number) const {
  Hello hello{options_.role, protocolVersion, number, options_.clock, options_.build, session_};
  hello.key = transport_.ownKey();
  return hello;
}

void Session::send(const Message& message, bool always) {
  if (!always && state_ == State::playing && awaitingPeer_) return;
  const std::vector<std::uint8_t> bytes = encode(message);
  transport_.send(bytes);
  lastSentUs_ = options_.realUs();
}

void Session::end(const std::string& message) {
  if (state_ == State::ended) return;
  state_ = State::ended;
  endMessage_ = message;
  transport_.stopReading();
}

void Session::watchLink() {
  if (state_ != State::playing) return;
  const std::int64_t now = options_.realUs();
  if (transport_.link() == Link::reconnecting) {
    // A relay that is away is no word against the other player: the silence counts from its return.
    if (linkDownSinceUs_ < 0) linkDownSinceUs_ = now;
    lastHeardUs_ = now;
    awaitingPeer_ = true;
  } else {
    linkDownSinceUs_ = -1;
  }
  if (transport_.reconnects() != reconnectsSeen_) {
    reconnectsSeen_ = transport_.reconnects();
    awaitingPeer_ = true;
    lastSentUs_ = now - keepAliveUs;
  }
}

void Session::poll() {
  // Before what arrived: what comes after a drop may follow a hole.
  watchLink();
  while (std::optional<Received> received = transport_.receive()) {
    const std::optional<Message> message = decode(received->bytes);
    if (!message) {
      ++dropped_;
      continue;
    }
    if (state_ == State::ended) continue;
    if (options_.role == Role::host && guest_ && received->from != *guest_) {
      // Someone else who found the room: a guest is told the game is full, anything else is dropped.
      const auto* hello = std::get_if<Hello>(&*message);
      if (hello != nullptr && hello->role == Role::guest) {
        ++refused_;
        transport_.sendTo(received->from, encode(Full{}));
      } else {
        ++dropped_;
      }
      continue;
    }
    lastHeardUs_ = options_.realUs();
    handle(*message, received->from);
  }
  if (state_ == State::ended) return;
  const std::int64_t now = options_.realUs();
  if (options_.role == Role::guest && state_ == State::connecting &&
      (helloSentUs_ < 0 || now - helloSentUs_ >= helloRepeatUs)) {
    ++helloNumber_;
    helloSentUs_ = now;
    helloTimes_[helloNumber_] = now;
    send(ownHello(helloNumber_));
  }
  if (state_ == State::playing) {
    if (now - lastHeardUs_ >= peerAwayUs) awaitingPeer_ = true;
    if (now - lastSentUs_ >= keepAliveUs && linkDownSinceUs_ < 0) {
      if (awaitingPeer_) {
        sendAgain(true);
      } else {
        sendSentUpTo();
      }
    }
  }
  if (state_ == State::playing && now - lastHeardUs_ >= silenceLimitUs) {
    end("No word from the other player for " + std::to_string(silenceLimitUs / 1'000'000) +
        " s: the game goes on alone");
  }
}

void Session::handle(const Message& message, const std::string& from) {
  if (state_ == State::playing && !std::holds_alternative<Hello>(message) && !std::holds_alternative<Full>(message)) {
    heardPlay_ = true;
  }
  std::visit(
      [this, &from](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, Hello>) {
          handleHello(m, from);
        } else if constexpr (std::is_same_v<M, Full>) {
          // A guest whose hello the host answered before it took another hears so as its first word after.
          if (options_.role == Role::guest && (state_ == State::connecting || !heardPlay_)) {
            end("This game already has two players");
          } else {
            ++dropped_;
          }
        } else if (state_ != State::playing) {
          ++dropped_;
        } else if constexpr (std::is_same_v<M, SentUpTo>) {
          measureLink(m);
          // After a hole, the other side's answer brings it again.
          if (!awaitingPeer_) peerUpToUs_ = std::max(peerUpToUs_, m.upToUs);
        } else if (awaitingPeer_ && std::is_same_v<M, Keys>) {
          // It may follow a hole: the other side's answer brings it again.
        } else if constexpr (std::is_same_v<M, Keys>) {
          if (takenBefore(m.keys)) return;
          // Keys come in stamp order, each after what the other side had said it sent, not too far ahead
          // of this side, and each side's keys are its own player's.
          const Role peer = options_.role == Role::host ? Role::guest : Role::host;
          const bool others = std::any_of(m.keys.begin(), m.keys.end(),
                                          [peer](const StampedKey& key) { return othersPaddleKey(peer, key.key); });
          if (m.keys.front().atUs <= peerUpToUs_ ||
              (!peerKeys_.empty() && m.keys.front().atUs < peerKeys_.back().atUs) ||
              m.keys.back().atUs > reachedUs_ + aheadLimitUs || peerKeys_.size() + m.keys.size() > mostHeldKeys ||
              others) {
            ++dropped_;
            return;
          }
          for (const StampedKey& key : m.keys) {
            peerKeys_.push_back({key.atUs, key.key, peer});
            peerKeysTaken_.push_back(key);
          }
          againAt_ = peerKeysTaken_.size();
          sendingAgain_ = false;
        } else if constexpr (std::is_same_v<M, Check>) {
          if (m.atUs % timelineSecondUs != 0 || m.atUs > reachedUs_ + aheadLimitUs) {
            ++dropped_;
            return;
          }
          while (!sentKeys_.empty() && sentKeys_.front().atUs <= m.atUs) sentKeys_.pop_front();
          peerChecks_[m.atUs] = m.hash;
          compareChecks();
        } else if constexpr (std::is_same_v<M, Pause>) {
          // The lockstep holds this side's program time meanwhile; its host says why.
          peerPaused_ = m.on;
        } else {
          end("The other player has left");
        }
      },
      message);
}

void Session::handleHello(const Hello& hello, const std::string& from) {
  if (hello.role == options_.role) {
    ++dropped_;
    return;
  }
  if (state_ == State::playing) {
    awaitingPeer_ = false;
    // What follows may be the keys the other side sends again, from the first after one of this side's checks.
    againAt_ = 0;
    sendingAgain_ = true;
    if (hello.number == rejoinHello) {
      sendAgain(false);
    } else if (options_.role == Role::host) {
      // A guest repeating its hello before it heard the answer is answered again.
      send(ownHello(hello.number));
    }
    return;
  }
  const bool same = hello.protocol == protocolVersion && commitOf(hello.build) == commitOf(options_.build);
  if (options_.role == Role::host) {
    const std::int64_t now = options_.realUs();
    if (hello.session != session_) {
      // A guest is taken only by a hello that carries this session's number back: one without it is
      // answered, never taken (it may have been recorded from an earlier session of the same room).
      answeredUs_[hello.number] = now;
      clockTold_ = true;
      transport_.sendTo(from, encode(ownHello(hello.number)));
      return;
    }
    guest_ = from;
    // From now on only the two of them can seal what goes between them.
    if (hello.key != PublicKey{}) transport_.peerKey(from, hello.key);
    transport_.choose(from);
    // The round trip: from this side's answer to the hello that carried it back.
    if (answeredUs_[hello.number] >= 0) {
      roundTripUs_ = now - answeredUs_[hello.number];
      jitterUs_ = roundTripUs_ / 4;
      delayUs_ = inputDelayFor(roundTripUs_);
      roundTripKnown_ = true;
    }
  } else {
    if (const auto sent = helloTimes_.find(hello.number); sent != helloTimes_.end()) {
      roundTripUs_ = options_.realUs() - sent->second;
      jitterUs_ = roundTripUs_ / 4;
      delayUs_ = inputDelayFor(roundTripUs_);
      roundTripKnown_ = true;
    }
    // The host's session number goes back at once, before anything else: it takes this guest by it (and
    // names a build it cannot play with).
    session_ = hello.session;
    if (hello.key != PublicKey{}) transport_.peerKey(from, hello.key);
    send(ownHello(hello.number));
  }
  if (!same) {
    end("The other player runs " + versionName(hello.protocol, hello.build) + "; this one runs " +
        versionName(protocolVersion, options_.build) + ": they cannot play together");
    return;
  }
  startClock_ = options_.role == Role::host ? options_.clock : hello.clock;
  state_ = State::playing;
  playingSinceUs_ = options_.realUs();
  if (options_.role == Role::guest) sendSentUpTo();
}

bool Session::readyToStart() const {
  if (state_ != State::playing) return false;
  // The guest's answer reaches the host a one-way delay after the guest has it: the guest waits as long, so
  // that the two programs start together.
  if (options_.role == Role::guest) return options_.realUs() - playingSinceUs_ >= roundTripUs_ / 2;
  return roundTripKnown_ || options_.realUs() - playingSinceUs_ >= roundTripWaitUs;
}

void Session::steering(int player) {
  const std::int64_t before = keyDelayUs();
  if (player != steering_) leadHeld_ = false;
  steering_ = player;
  // The lead came: the other side runs to this one's horizon and then waits for its first word past it.
  if (keyDelayUs() < before) leadCame_ = true;
  // Outside a rally the input delay follows the link; inside one it stays as the rally began.
  if (player == 0 && leadKnown_) delayUs_ = inputDelayFor(roundTripUs_, jitterUs_, leadUs_);
}

std::int64_t Session::keyDelayUs() const {
  const int own = options_.role == Role::host ? 1 : 2;
  if (steering_ != own || leadHeld_) return delayUs_;
  return 0;
}

void Session::pressLocal(const std::string& key, std::int64_t nowUs, std::int64_t earliestUs) {
  const std::string entered = options_.role == Role::guest ? asPlayer2Key(key) : asPlayer1Key(key);
  // Never before what has entered: a key of the other side's at the same time would enter first over there.
  const std::int64_t afterEntered = lastEnteredUs_ + (lastEnteredFrom_ == options_.role ? 0 : 1);
  const std::int64_t stamp =
      std::max({nowUs + keyDelayUs(), promisedUs_ + 1, lastLocalStampUs_, earliestUs, afterEntered});
  lastLocalStampUs_ = stamp;
  if (state_ == State::ended) {
    localKeys_.push_back({nowUs, entered, options_.role});
    return;
  }
  localKeys_.push_back({stamp, entered, options_.role});
  sentKeys_.push_back({stamp, entered});
  send(Keys{{StampedKey{stamp, entered}}});
}

void Session::reached(std::int64_t nowUs, bool flush) {
  reachedUs_ = std::max(reachedUs_, nowUs);
  if (state_ != State::playing) return;
  // Every key pressed from now on is stamped after this.
  promisedUs_ = std::max(promisedUs_, nowUs + keyDelayUs() - 1);
  if (promisedUs_ > sentUpToUs_ && (flush || leadCame_ || promisedUs_ - sentUpToUs_ >= sentUpToStepUs)) {
    leadCame_ = false;
    sentUpToUs_ = promisedUs_;
    sendSentUpTo();
  }
}

void Session::sendSentUpTo(bool always) {
  const std::int64_t now = options_.realUs();
  const std::int64_t age = peerClockHeardUs_ < 0 ? -1 : now - peerClockHeardUs_;
  send(SentUpTo{sentUpToUs_, reachedUs_, now, peerClockUs_, age}, always);
}

void Session::measureLink(const SentUpTo& sent) {
  const std::int64_t now = options_.realUs();
  peerClockUs_ = sent.clockUs;
  peerClockHeardUs_ = now;
  if (sent.echoAgeUs >= 0) {
    // This side's own clock came back: the time it was away, less the time the other side kept it.
    const std::int64_t trip = now - sent.echoUs - sent.echoAgeUs;
    if (trip >= 0 && trip <= longestTripUs) {
      const std::int64_t error = trip - roundTripUs_;
      roundTripUs_ += error / 8;
      jitterUs_ += ((error < 0 ? -error : error) - jitterUs_) / 4;
    }
  }
  // The other side's program time is as it was half a round trip ago.
  const std::int64_t lead = reachedUs_ - sent.reachedUs - roundTripUs_ / 2;
  leadUs_ = leadKnown_ ? leadUs_ + (lead - leadUs_) / 8 : lead;
  leadKnown_ = true;
}

std::int64_t Session::mayRunToUs() const {
  // No limit any more: the local game runs on alone.
  if (state_ == State::ended) return std::numeric_limits<std::int64_t>::max();
  return peerUpToUs_;
}

std::optional<SessionKey> Session::nextKey(std::int64_t upToUs) {
  const std::int64_t limit = std::min(upToUs, mayRunToUs());
  std::deque<SessionKey>* first = nullptr;
  for (std::deque<SessionKey>* keys : {&localKeys_, &peerKeys_}) {
    if (keys->empty() || keys->front().atUs > limit) continue;
    if (first == nullptr || keys->front().atUs < first->front().atUs ||
        (keys->front().atUs == first->front().atUs && keys->front().from == Role::host)) {
      first = keys;
    }
  }
  if (first == nullptr) return std::nullopt;
  SessionKey key = std::move(first->front());
  first->pop_front();
  lastEnteredUs_ = key.atUs;
  lastEnteredFrom_ = key.from;
  return key;
}

void Session::check(std::int64_t atUs, std::uint64_t hash) {
  if (state_ != State::playing) return;
  localChecks_[atUs] = hash;
  lastCheckUs_ = atUs;
  while (!peerKeysTaken_.empty() && peerKeysTaken_.front().atUs <= atUs) peerKeysTaken_.pop_front();
  againAt_ = std::min(againAt_, peerKeysTaken_.size());
  send(Check{atUs, hash});
  compareChecks();
}

void Session::compareChecks() {
  while (!localChecks_.empty() && !peerChecks_.empty()) {
    const auto local = localChecks_.begin();
    const auto peer = peerChecks_.begin();
    // Both maps are sorted by time. A time older than the other side's oldest has no partner and
    // is discarded: local 1 s and 2 s against peer 2 s drops 1 s and compares 2 s.
    if (local->first < peer->first) {
      localChecks_.erase(local);
    } else if (peer->first < local->first) {
      peerChecks_.erase(peer);
    } else {
      if (local->second != peer->second) {
        differed_ = true;
        end("The two games differ at program time " + seconds(local->first) +
            ": the session ends; the replays of both sides show where");
        return;
      }
      ++checksMatched_;
      localChecks_.erase(local);
      peerChecks_.erase(peer);
    }
  }
}

void Session::pauseLocal(bool on) {
  // Only a change is sent, so a caller may repeat the same state freely.
  if (on == localPaused_) return;
  localPaused_ = on;
  if (state_ == State::playing) send(Pause{on});
}

void Session::leave() {
  if (state_ == State::playing) send(Leave{}, true);
  end("This player has left");
}

bool Session::takenBefore(const std::vector<StampedKey>& keys) {
  if (!sendingAgain_) return false;
  // This side's program time has passed a check after them: they were taken, or are too late for anything.
  if (keys.back().atUs <= lastCheckUs_) return true;
  if (againAt_ + keys.size() > peerKeysTaken_.size()) return false;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const StampedKey& taken = peerKeysTaken_[againAt_ + i];
    if (taken.atUs != keys[i].atUs || taken.key != keys[i].key) return false;
  }
  againAt_ += keys.size();
  return true;
}

void Session::sendAgain(bool ask) {
  send(ownHello(ask ? rejoinHello : std::uint8_t{1}), true);
  for (const StampedKey& key : sentKeys_) send(Keys{{key}}, true);
  send(Pause{localPaused_}, true);
  sendSentUpTo(true);
}

std::string Session::relayNotice() const {
  if (state_ != State::playing || linkDownSinceUs_ < 0) return "";
  if (options_.realUs() - linkDownSinceUs_ < relayLostUs) return "Reconnecting to the relay...";
  return "The relay is lost: the game goes on when it comes back";
}

bool Session::holdingNotice(bool holding) {
  if (!holding) {
    holdingSinceUs_ = -1;
    noticeGiven_ = false;
    return false;
  }
  const std::int64_t now = options_.realUs();
  if (holdingSinceUs_ < 0) holdingSinceUs_ = now;
  // Leading, this side waits for nothing: the other side took the lead too, and this one gives it up.
  if (now - holdingSinceUs_ > leadGivenUpUs && steering_ == (options_.role == Role::host ? 1 : 2)) {
    leadHeld_ = true;
  }
  if (noticeGiven_ || now - holdingSinceUs_ < waitingNoticeUs) return false;
  noticeGiven_ = true;
  return true;
}

}  // namespace qx::online
