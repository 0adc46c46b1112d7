// The window watching a replay: its keys at their program times, the speed, the pause and step, the jumps, the
// takeover.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "hosts/sdl/sdl_replay.h"
#include "hosts/sdl/window_mode.h"
#include "platform/host.h"
#include "platform/screen.h"
#include "program/key_source.h"
#include "program/run_snapshots.h"

namespace qx::sdl {

class SdlHost;

// The window's mode while a replay is watched: the host's waits enter the
// replay's keys through it and pace program time at its speed; the player's
// keys only steer the watching (Space, + and -, .,
// Left, Right, Home, Enter, Esc and F8) until Enter takes over.
class WindowReplay final : public WindowMode {
 public:
  // The keys of the watching, as the picture shows them when a replay starts.
  static constexpr const char* keysNotice =
      "Space: pause  + -: speed  .: one picture\n"
      "Left Right: 10 s  Shift+, Shift+.: a serve back, on\n"
      "Home: the start  Enter: play on from here  Esc: close";

  WindowReplay(SdlHost& host, ReplayKeys& keys) : host_(host), keys_(keys) {}

  ReplayKeys& keys() override { return keys_; }
  const ReplayKeys& keys() const { return keys_; }
  // The program's watch of this run (its checks, the takeover's recording).
  void setWatch(PlaybackWatch* watch) { watch_ = watch; }

  // The player's keys steer the watching, by the real clock; nothing is recorded until the player takes over.
  bool keysByRealClock() const override { return true; }
  bool steers(const std::string& key) override;
  // A match watched live is recorded as any game.
  bool recordsPlay() const override { return keys_.fedLive(); }

  void waitBegins() override { idleKeyedUntilUs_ = -1; }
  bool jumping() const override { return keys_.jumping(); }
  // The replay's keys due by the wait's end enter; its end comes; a jump runs
  // program time on without pacing, the wait done once it reaches its end.
  Turn turn(std::int64_t untilUs, bool idle, std::int64_t askedUs, bool& inputArrived) override;
  // The watching holds program time (Space, or the replay's end), except for a step or a jump.
  bool stands() const override { return (paused_ || ended_) && !keys_.stepping && !keys_.jumping(); }
  bool holdsClock() const override { return stands() || liveHeld_; }
  // A match watched live goes on arriving while the watching stands.
  void whileStanding() override { takeInLive(); }
  // A match watched live: far behind it, on at speed; program time holds where its lines end until more come
  // (a wait whose end is not known yet does not end), the window looking again soon.
  bool holds(std::int64_t untilUs, bool& inputArrived) override;
  int heldSleepMs() const override { return 5; }
  std::int64_t wakeUs(std::int64_t) override { return std::min(keys_.nextEventUs(), keys_.knownUpToUs()); }
  // The keys up to the wait's end enter; a step holds again here.
  void waitEnds(std::int64_t untilUs, bool idle, std::int64_t askedUs) override;

  // The watching's line: "replay 2x 01:23 (paused)", or where a jump goes; in full screen over the picture too.
  std::string title(const std::string& hostTitle, const std::string& saidLine, std::string& fullScreenLine,
                    std::int64_t nowUs) override;
  bool titleDue(std::int64_t nowUs) const override { return nowUs / 1'000'000 != titleSecond_; }
  // A replay sounds only at its own speed, while it plays; its lines are said only up to it.
  bool quiet() const override;
  bool sounds() const override;
  bool saysQuietly() const override;
  // A new picture: a step ends with the wait after it.
  void pictureShown(const Pixels& shown) override;
  // A picture shown during a jump is held until it lands (true: held).
  bool holdsPicture(const GraphicsScreen& screen) override;

  // The program ends by the player (or for a jump back), not where the replay does: its end is not compared.
  void endedHere() override;
  bool restartPending() const override { return restartPending_; }
  // After the program ended: whether a jump back asked for it to run again
  // (the host is then ready for it), from resume (the nearest snapshot before where it goes; nullptr: the start).
  bool restarts() override;
  const RunSnapshot* resume() const { return resume_; }

  // As the watching opens: the replay runs to its end without pacing, nothing
  // shown, its run kept in snapshots (and its serves found) on the way, then
  // from its start.
  void scan(RunSnapshots& snapshots, bool readThrough);
  bool scanning() const { return scanning_; }
  // The recorded program ended here by itself while scanning: true, and it starts again.
  bool scanEnds();
  // The replay has ended: its last picture is held, paused, until the player goes back or closes the window.
  bool ended() const { return ended_; }
  // The recorded program ended here by itself (status): its end is compared, and the window holds it.
  void holdOwnEnd(int status);
  // To program time toUs: on without pacing, or back (the program again from the nearest snapshot).
  void seek(std::int64_t toUs);
  // The pointer at x, y of the window, pressed (1), let go (-1) or moved (0): the seek bar shows for a
  // moment, and a press on it drags the moment until let go.
  void pointer(int x, int y, int button);

 private:
  // The watching's line: "replay 2x 01:23 (paused)", or where a jump goes.
  std::string titleLine(std::int64_t nowUs) const;
  // A key of the player, which steers the watching.
  void key(const std::string& key);
  // The replay's keys due by the wait's end enter; its end comes; a jump runs
  // program time on without pacing. Returns whether keys entered.
  bool play(std::int64_t untilUs, bool idle, std::int64_t askedUs);
  // The wait ended at its end: a step holds again here.
  void waitEnded();
  void jumpTo(std::int64_t targetUs);
  // What arrived of a match watched live, and what the player is told of it.
  void takeInLive();
  void holdLive(bool hold);
  void finishJump();
  void takeOver();
  // The end is reached: compared with the recording's (status), the last picture held with the keys to go back.
  void holdEnd(int status);
  // The seek bar over the picture, while paused, at the end, dragged, or for a moment after the pointer moved.
  void showSeekBar();

  SdlHost& host_;
  ReplayKeys& keys_;
  PlaybackWatch* watch_ = nullptr;
  bool paused_ = false;
  bool ended_ = false;
  bool scanning_ = false;
  // The seek bar: pressed and dragged (the share of the length it is at), shown until this real time.
  bool dragging_ = false;
  double dragShare_ = 0;
  std::int64_t seekBarUntilRealUs_ = 0;
  // The run's snapshots (nullptr: none kept), and the one the next run goes on from.
  RunSnapshots* snapshots_ = nullptr;
  const RunSnapshot* resume_ = nullptr;
  // The real time a jump began, and when it was last shown.
  std::int64_t jumpStartRealUs_ = 0;
  std::int64_t jumpShownRealUs_ = 0;
  bool restartPending_ = false;
  // A step (.) runs on until the program has shown a picture (or for a
  // moment at most, on a screen that stands still).
  bool shownSinceStep_ = false;
  std::int64_t stepFromUs_ = 0;
  // The picture shown last during a jump, shown once it lands.
  const GraphicsScreen* jumpPicture_ = nullptr;
  // In a key poll's idle time that a replay's key has ended: the end, whose keys are the wait's own (-1: none yet).
  std::int64_t idleKeyedUntilUs_ = -1;
  // The second of program time the title shows.
  std::int64_t titleSecond_ = -1;
  // Held where a live match's lines end; what holds it was told.
  bool liveHeld_ = false;
  std::string liveTold_;
};

}  // namespace qx::sdl
