// The window watching a replay: its keys at their program times, the speed, the pause and step, the jumps, the
// takeover.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/sdl/sdl_replay.h"
#include "platform/host.h"
#include "platform/screen.h"
#include "program/key_source.h"

namespace qx::sdl {

class SdlHost;

// The host's waits enter the replay's keys through it and pace program time
// at its speed; the player's keys only steer the watching (Space, + and -, .,
// Left, Right, Home, Enter, Esc and F8) until Enter takes over.
class WindowReplay {
 public:
  WindowReplay(SdlHost& host, ReplayKeys& keys) : host_(host), keys_(keys) {}

  ReplayKeys& keys() { return keys_; }
  const ReplayKeys& keys() const { return keys_; }
  // The program's watch of this run (its checks, the takeover's recording).
  void setWatch(PlaybackWatch* watch) { watch_ = watch; }

  bool jumping() const { return keys_.jumping(); }
  // The watching holds program time (Space), except for a step or a jump.
  bool holds() const { return paused_ && !keys_.stepping && !keys_.jumping(); }
  // A replay sounds only at its own speed, while it plays.
  bool quiet() const;
  // The watching's line: "replay 2x 01:23 (paused)", or where a jump goes.
  std::string titleLine(std::int64_t nowUs) const;
  TimeOfDay startClock() const { return keys_.replay().header.clock; }
  MachineRules rules() const { return keys_.replay().header.rules; }

  // A clip is shown from its show time: the program runs there first as a jump on.
  void showFromStart();
  // A key of the player, which steers the watching.
  void key(const std::string& key);
  // A wait begins.
  void waitBegins() { idleKeyedUntilUs_ = -1; }
  // The program showed a new picture: a step ends with the wait after it.
  void pictureShown() { shownSinceStep_ = keys_.stepping; }
  // The replay's keys due by the wait's end enter; its end comes; a jump runs
  // program time on without pacing. Returns whether keys entered.
  bool play(std::int64_t untilUs, bool idle, std::int64_t askedUs);
  // The wait ended at its end: a step holds again here.
  void waitEnded();
  // A picture shown during a jump is held until it lands (true: held).
  bool holdsPicture(const GraphicsScreen& screen);

  // The program ends by the player (or for a jump back), not where the replay does: its end is not compared.
  void endedHere();
  bool restartPending() const { return restartPending_; }
  // After the program ended: whether a jump back asked for it to run again
  // from the start (the host is then ready for it).
  bool restarts();

 private:
  void jumpTo(std::int64_t targetUs);
  void finishJump();
  void takeOver();

  SdlHost& host_;
  ReplayKeys& keys_;
  PlaybackWatch* watch_ = nullptr;
  bool paused_ = false;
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
};

}  // namespace qx::sdl
