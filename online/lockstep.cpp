#include "online/lockstep.h"

#include <algorithm>

namespace qx::online {

std::int64_t Lockstep::step(std::int64_t nowUs, std::int64_t targetUs,
                            const std::function<void(const SessionKey&)>& enter) {
  session_.poll();
  session_.reached(nowUs, false);
  while (std::optional<SessionKey> key = session_.nextKey(targetUs)) {
    nowUs = std::max(nowUs, key->atUs);
    enter(*key);
  }
  const std::int64_t reach = std::max(nowUs, std::min(targetUs, session_.mayRunToUs()));
  held_ = reach < targetUs;
  // Held by the other side's pause is no wait for it: the 2 s count from the pause's end.
  const bool waiting = held_ && !session_.peerPaused();
  if (session_.holdingNotice(waiting)) waitingShown_ = true;
  if (!waiting) waitingShown_ = false;
  // Before holding, the other side hears how far this one has sent, so that it never waits for a promise.
  if (held_) session_.reached(reach, true);
  return reach;
}

std::string Lockstep::holdText() const {
  if (session_.state() != State::playing) return {};
  // The relay is what went: the other player is not to blame.
  if (std::string relay = session_.relayNotice(); !relay.empty()) return relay;
  if (!held_) return {};
  if (session_.peerPaused()) return peerPausedText;
  return waitingShown_ ? waitingText : "";
}

std::optional<std::string> Lockstep::takeEndMessage() {
  if (endTold_ || session_.state() != State::ended) return std::nullopt;
  endTold_ = true;
  return session_.endMessage();
}

}  // namespace qx::online
