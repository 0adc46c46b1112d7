// The page watching a replay: its keys at their program times, the page's replay bar (speed, pause, step, jumps),
// the take over.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "hosts/web/web_mode.h"
#include "platform/host.h"
#include "platform/replay_file.h"
#include "program/key_source.h"
#include "program/run_snapshots.h"

namespace qx::web {

class WebHost;

// The page's mode while a replay plays. The replay is the waits' key source
// until the player takes over; the player's keys and pads are left out meanwhile. The program runs without
// pacing, pictures or tones up to where it was asked to start, then on at the
// replay's speed (program time to the page's clock).
class ReplayWatching final : public WebMode {
 public:
  // From resume (a snapshot of the run; nullptr: the start) on to fromUs without pacing; scanning: first to the
  // end, to find the serves, and then from fromUs again. feed: where a replay still being made comes from (a
  // match watched live): program time then goes only as far as its lines are known, a watcher far behind them
  // jumps on, it ends where the match did, and nobody takes it over.
  ReplayWatching(WebHost& host, const replay::Replay& replay, std::int64_t fromUs, double speed,
                 const RunSnapshot* resume, bool scanning, ReplayFeed* feed = nullptr) noexcept;

  ReplayKeys& keys() { return keys_; }
  const ReplayKeys& keys() const { return keys_; }
  // A control of the page's replay bar, acted on in the wait now running.
  void control(int value) override;
  // The replay's keys up to program time toUs (or now) enter the game, and the
  // page's bar shows where it is (at most every 100 ms).
  void step(std::int64_t toUs) override;
  // In a wait to untilUs while a jump runs: true when the wait ends there at
  // once (breathe: the browser is to have its turn now), false once the jump
  // has landed (or none runs) and the wait goes on as usual.
  bool jumpThrough(std::int64_t untilUs, bool& breathe) override;
  // The wait ended at untilUs, every key up to it in: a step holds the clock
  // there (true) once the program has shown a new picture since it began (or
  // after a moment at most, on a screen that stands still).
  bool waitEnds(std::int64_t untilUs) override;
  // The program showed a new picture.
  void pictureShown() override {
    if (watching()) shownSinceStep_ = keys_.stepping;
  }
  // The speed and time to the page's bar.
  void tellPage() override { show(-1, true); }
  // A match watched live: the page wakes soon while it holds where its lines end.
  double wakeMs(bool paused) const override;
  // The seek bar: on to program time toUs, or back there (the program again, from the nearest snapshot).
  void seek(std::int64_t toUs);
  // The scan has reached the end: true, and the program starts again where the watching begins.
  bool scanEnds();
  // The recorded program ended here by itself: the page holds its last picture, paused, as at a host's end.
  void holdOwnEnd(int status);
  // The replay has ended: its last picture held, paused, until the player goes back.
  bool ended() const { return ended_; }
  // Told of the end reached (its status), where the program holds.
  void onEnd(std::function<void(int)> told) { endTold_ = std::move(told); }

 private:
  // Not taken over.
  bool watching() const { return !keys_.takenOver; }
  // The replay's keys up to program time toUs enter the game; at its end the
  // program ends as the recording's did (ProgramEnd).
  void enterUpTo(std::int64_t toUs);
  // The speed, time and the jump's progress (or -1) to the page's bar, at most every 100 ms unless now.
  void show(double progress, bool now);
  // A match watched live: what came, a jump on when far behind it, the clock held where its lines end.
  void followLive();

  ReplayKeys keys_;
  double shownMs_ = -1e9;
  bool shownSinceStep_ = false;
  std::int64_t stepFromUs_ = 0;
  bool ended_ = false;
  bool scanning_ = false;
  // Where the watching begins once the scan is done.
  std::int64_t fromUs_ = 0;
  std::function<void(int)> endTold_;
  bool liveHeld_ = false;
  std::string liveTold_;

  void holdEnd(std::int64_t atUs, int status);
};

}  // namespace qx::web
