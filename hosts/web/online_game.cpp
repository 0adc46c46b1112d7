// The page in an online game: the lockstep's steps, the holds, what the player is told.
#include "hosts/web/online_game.h"

#include <emscripten.h>

#include <algorithm>

#include "hosts/web/page_online.h"
#include "hosts/web/web_host.h"

// The online game (page_online.js): it plays, as this role; what the player is
// told while this side holds ("" for nothing); its end; the input delay.
EM_JS(void, qx_online_playing, (int role), { Module.qxOnline.playing(role); });
EM_JS(void, qx_online_hold, (const char* text), { Module.qxOnline.hold(UTF8ToString(text)); });
EM_JS(void, qx_online_ended, (const char* text), { Module.qxOnline.ended(UTF8ToString(text)); });
EM_JS(void, qx_online_delay, (double ms), { Module.qxOnline.delay(ms); });

namespace qx::web {

OnlineGame::OnlineGame(WebHost& host, online::Session& session) : WebMode(host), keys_(session) {
  // Program time goes only as far as the session has let it, from the start.
  bothSides_ = true;
  reachedUs_ = 0;
}

void OnlineGame::start() { qx_online_playing(static_cast<int>(session().role())); }

void OnlineGame::step(std::int64_t toUs) {
  // Paused, program time stands: the lockstep only polls.
  const std::int64_t targetUs = std::max(reachedUs_, host_.paused_ ? reachedUs_ : std::min(host_.nowUs(), toUs));
  reachedUs_ = host_.platform_ != nullptr ? keys_.enterUpTo(*host_.platform_, reachedUs_, targetUs) : reachedUs_;
  held_ = reachedUs_ < targetUs;
  // The match's watchers are given what they lack as the waits go.
  if (online::WatchServer* watchers = roomWatchers()) watchers->poll();
  if (held_) {
    // Held as a pause holds it: the clock goes on from here once the other side is there.
    host_.clockUs_ = reachedUs_;
    host_.clockMs_ = emscripten_get_now();
  }
  show();
}

void OnlineGame::show() {
  const std::string hold = keys_.holdText();
  if (hold != holdShown_) {
    holdShown_ = hold;
    qx_online_hold(hold.c_str());
  }
  if (const std::optional<std::string> ended = keys_.takeEndMessage()) qx_online_ended(ended->c_str());
  if (session().inputDelayUs() != delayShownUs_) {
    delayShownUs_ = session().inputDelayUs();
    qx_online_delay(static_cast<double>(delayShownUs_) / 1000.0);
  }
}

}  // namespace qx::web
