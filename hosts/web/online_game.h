// The page in an online game: program time on the lockstep's wait rule, both sides' keys, what the player is told.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/web/web_mode.h"
#include "online/online_keys.h"
#include "online/session.h"

namespace qx::web {

class WebHost;

// The page's mode in an online game: its keys go to the session (F8 ends this side's program alone), the
// pause pauses both sides, and program time goes only as far as the other
// side lets it.
class OnlineGame final : public WebMode {
 public:
  OnlineGame(WebHost& host, online::Session& session);

  online::OnlineKeys& keys() { return keys_; }
  online::Session& session() { return keys_.session(); }
  // The game starts on both sides: the page shows it online.
  void start();
  // Take in the other side's word, enter the keys of both sides due by
  // program time toUs, and hold the clock where the other side is behind.
  void step(std::int64_t toUs) override;
  // The session is taken in often, more so while this side holds for the other.
  double wakeMs(bool paused) const override { return paused ? pausedWakeMs : held_ ? heldWakeMs : onlineWakeMs; }
  // The pause pauses both sides.
  void pauseChanged(bool paused) override { session().pauseLocal(paused); }

 private:
  // What the player is told of the online game: the hold, its end, the input delay.
  void show();

  online::OnlineKeys keys_;
  bool held_ = false;
  std::string holdShown_;
  std::int64_t delayShownUs_ = -1;
};

}  // namespace qx::web
