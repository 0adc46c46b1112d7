#include "online/lockstep.h"

#include <algorithm>
#include <string>

namespace qx::online {

std::int64_t Lockstep::step(std::int64_t nowUs, std::int64_t targetUs,
                            const std::function<void(const SessionKey&)>& enter) {
  // Where this side is before what arrived is taken in: how far it is ahead of the other is measured there.
  session_.reached(nowUs, false);
  session_.poll();
  session_.reached(nowUs, false);
  while (std::optional<SessionKey> key = session_.nextKey(targetUs)) {
    nowUs = std::max(nowUs, key->atUs);
    enter(*key);
  }
  // Never past what the other side has sent, even where this side's clock already is (a host's wait that woke
  // late): a key of the other's may still come for the time between, and the wait must not end before it.
  const std::int64_t reach = std::min(targetUs, session_.mayRunToUs());
  held_ = reach < targetUs;
  // Held by the other side's pause is no wait for it: the 2 s count from the pause's end.
  const bool waiting = held_ && !session_.peerPaused();
  if (session_.holdingNotice(waiting)) {
    // The round trip as the hold began to be told, so that the words stay while it holds.
    waiting_ = std::string(waitingText) + " (round trip " + std::to_string(session_.roundTripUs() / 1000) + " ms)";
  }
  if (!waiting) waiting_.clear();
  // Before holding, the other side hears how far this one has sent, so that it never waits for a promise.
  if (held_) {
    session_.reached(reach, true);
  } else if (session_.keyDelayUs() == 0) {
    // A leader's keys from now on enter after what this wait has reached, still inside it and so at the same
    // poll of the game: its follower may come that much nearer (a step at most, as a host's now may lag).
    session_.reached(std::min(reach, nowUs + sentUpToStepUs), false);
  }
  return reach;
}

std::string Lockstep::holdText() const {
  if (session_.state() != State::playing) return {};
  // The relay is what went: the other player is not to blame.
  if (std::string relay = session_.relayNotice(); !relay.empty()) return relay;
  if (!held_) return {};
  if (session_.peerPaused()) return peerPausedText;
  return waiting_;
}

std::optional<std::string> Lockstep::takeEndMessage() {
  if (endTold_ || session_.state() != State::ended) return std::nullopt;
  endTold_ = true;
  return session_.endMessage();
}

}  // namespace qx::online
