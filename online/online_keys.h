// An online game as the game's key source: both sides' keys by the lockstep's rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "online/lockstep.h"
#include "online/session.h"
#include "program/key_source.h"

namespace qx::online {

// The player's keys but F8 go to the session, which enters them on both sides
// at their stamps; F8 ends this side's program alone (the session tells the
// other side). A wait enters the keys of both sides due by its end and goes
// only as far as the other side lets it.
class OnlineKeys : public KeySource {
 public:
  explicit OnlineKeys(Session& session) : session_(session), lockstep_(session) {}

  Session& session() { return session_; }
  const Session& session() const { return session_; }
  bool playing() const { return session_.state() == State::playing; }

  bool press(Platform& platform, const std::string& key, std::int64_t nowUs) override;
  std::int64_t enterUpTo(Platform& platform, std::int64_t nowUs, std::int64_t untilUs) override;
  bool foreseen() const override { return false; }
  std::string holdText() const override;
  std::optional<std::string> takeEndMessage() override;
  // The program starts from the host's time of day on both sides.
  std::optional<TimeOfDay> startClock() const override { return session_.startClock(); }

  // Told of each key of either side as it enters (before it does), and of
  // each of the player's keys sent to the session: for a host's own log, in a
  // class of its own.
  virtual void entering(const SessionKey&) {}
  virtual void sending(std::int64_t) {}

 private:
  Session& session_;
  Lockstep lockstep_;
  // The platform of the wait being stepped.
  Platform* platform_ = nullptr;
};

}  // namespace qx::online
