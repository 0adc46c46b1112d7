// What the page does by the game it runs: played here, a replay watched, or an online game; one interface its waits
// call in every case.
#pragma once

#include <algorithm>
#include <cstdint>

#include "program/key_source.h"

namespace qx::web {

class WebHost;

// Online (or with a room's session waiting), the page wakes this often to say
// how far its keys are sent, and this often while it holds for the other
// side; paused, it still polls (keep-alive).
inline constexpr double onlineWakeMs = 20;
inline constexpr double heldWakeMs = 2;
inline constexpr double pausedWakeMs = 100;

// The host's waits, keys, pictures and tones ask the mode and never which one
// it is. Playing here (PlayingHere) is every answer's default; watching a
// replay (replay_watching.h) and playing online (online_game.h) override what
// they do otherwise. Where the keys come from is the host's key source.
class WebMode {
 public:
  // The questions the page asks most often are answered from what the modes
  // set here rather than by a call of their own: the page is built for size.
  // The player's keys and pads are left out (a replay being watched, not taken over).
  bool leavesOutPlayer() const { return watched_ != nullptr && !watched_->takenOver; }
  // A key poll's idle time ends on time, not at the player's input: a replay's
  // keys come at their own times, and online both sides end it at the same poll.
  bool pollsEndOnTime() const { return bothSides_ || leavesOutPlayer(); }
  // Program time runs without pacing, pictures or tones (a replay's jump, which runs on after a take over).
  bool jumping() const { return watched_ != nullptr && watched_->jumping(); }
  // How far program time has got by the clock's clockNowUs (less where the other side holds it).
  std::int64_t reachedUs(std::int64_t clockNowUs) const { return std::min(clockNowUs, reachedUs_); }

  // In a wait to untilUs while a jump runs: true when the wait ends there at
  // once (breathe: the browser is to have its turn now).
  virtual bool jumpThrough(std::int64_t /*untilUs*/, bool& /*breathe*/) { return false; }
  // Each turn of a wait to toUs, after the player's keys: a replay's keys due
  // enter, online the lockstep steps; alone (or watching), the program starts
  // again once a room's session begins.
  virtual void step(std::int64_t toUs);
  // The wait ended at untilUs, its keys all in: true when a step holds the clock there.
  virtual bool waitEnds(std::int64_t /*untilUs*/) { return false; }
  // What the page shows of the mode (a replay's bar), now.
  virtual void tellPage() {}
  // The longest the page sleeps for the mode (-1: no limit).
  virtual double wakeMs(bool paused) const;
  // A control of the page's replay bar.
  virtual void control(int /*value*/) {}
  // The program showed a new picture.
  virtual void pictureShown() {}
  // The player's pause began or ended.
  virtual void pauseChanged(bool /*paused*/) {}

 protected:
  explicit WebMode(WebHost& host) : host_(host) {}
  // A mode is owned as what it is, never through this interface.
  ~WebMode() = default;

  WebHost& host_;
  // The replay being watched (a replay's mode).
  const ReplayKeys* watched_ = nullptr;
  // Both sides of an online game end a key poll at the same poll.
  bool bothSides_ = false;
  // How far the online session has let program time go.
  std::int64_t reachedUs_ = KeySource::never;
};

// The game played here: every answer the default.
class PlayingHere final : public WebMode {
 public:
  explicit PlayingHere(WebHost& host) : WebMode(host) {}
};

}  // namespace qx::web
