// What the window does by the game it runs: played here, a replay watched, or an online game; one interface its
// waits call in every case.
#pragma once

#include <cstdint>
#include <string>

#include "platform/screen.h"
#include "program/key_source.h"

namespace qx::sdl {

// The host's waits, keystrokes, title and sound ask the mode and never which
// one it is. Playing here (WindowLocal) is every answer's default; watching a
// replay (window_replay.h) and playing online (window_online.h) override what
// they do otherwise. Taking over a replay is handing the host WindowLocal.
class WindowMode {
 public:
  // How one turn of a wait goes on after the mode's part of it.
  enum class Turn { on, again, done };

  // Where the game's keys come from.
  virtual KeySource& keys() = 0;

  // ---- The player's keys
  // The player's keys and their repeats go by the real clock, not by program
  // time (which jumps and stands while a replay is watched).
  virtual bool keysByRealClock() const { return false; }
  // A keystroke of the player that steers the mode (a watched replay's
  // controls): true when the mode took it, and the game does not see it.
  virtual bool steers(const std::string&) { return false; }
  // Whether a session is recorded from when it reaches play.
  virtual bool recordsPlay() const { return true; }

  // ---- The waits
  virtual void waitBegins() {}
  // Program time runs without pacing (a replay's jump): the window system is asked less often.
  virtual bool jumping() const { return false; }
  // The mode's part of each turn of a wait to untilUs (asked to askedUs, idle:
  // a key poll's idle time): keys that entered set inputArrived.
  virtual Turn turn(std::int64_t /*untilUs*/, bool /*idle*/, std::int64_t /*askedUs*/, bool& /*inputArrived*/) {
    return Turn::on;
  }
  // Program time stands still for the mode (a replay held by Space), as in a pause.
  virtual bool stands() const { return false; }
  // Each turn while program time stands (the pause too).
  virtual void whileStanding() {}
  // Enter the mode's keys due by untilUs; true while it holds program time
  // (the other side is behind), and then the window sleeps heldSleepMs at most.
  virtual bool holds(std::int64_t /*untilUs*/, bool& /*inputArrived*/) { return false; }
  virtual int heldSleepMs() const { return 1; }
  // The clock stays stopped when the player's pause ends.
  virtual bool holdsClock() const { return false; }
  // Whether the wait may end at untilUs now that the clock has come there: not while the mode has let program
  // time go only short of it (the clock ran on past that meanwhile), and then the wait goes on to hold.
  virtual bool mayEnd(std::int64_t /*untilUs*/) const { return true; }
  // The wait ended at untilUs.
  virtual void waitEnds(std::int64_t /*untilUs*/, bool /*idle*/, std::int64_t /*askedUs*/) {}
  // The program time the wait wakes by for the mode (its keys' next event, a word to the other side).
  virtual std::int64_t wakeUs(std::int64_t /*nowUs*/) { return keys().nextEventUs(); }
  // A key poll's idle time ends where it was asked to, not at the player's
  // input (online, so that both sides end it at the same poll); idleEnded
  // then holds program time there.
  virtual bool idleEndsOnTime() const { return false; }
  virtual void idleEnded(std::int64_t /*untilUs*/) {}

  // ---- What the player sees and hears
  // The window's title from the host's own (paused or not) and the game's
  // newest line (empty: none); fullScreenLine: what is drawn over the picture in full screen.
  virtual std::string title(const std::string& hostTitle, const std::string& saidLine, std::string& fullScreenLine,
                            std::int64_t /*nowUs*/) {
    fullScreenLine.clear();
    return saidLine.empty() ? hostTitle : hostTitle + " - " + saidLine;
  }
  // The title changes with program time (a replay's clock): it is drawn again.
  virtual bool titleDue(std::int64_t /*nowUs*/) const { return false; }
  // The sound is at level 0; no tone starts; the game's lines are not said in the title.
  virtual bool quiet() const { return false; }
  virtual bool sounds() const { return true; }
  virtual bool saysQuietly() const { return false; }
  // The program showed a picture; one held back (during a jump) is not shown now.
  virtual void pictureShown(const Pixels&) {}
  virtual bool holdsPicture(const GraphicsScreen&) { return false; }
  // The player's pause began or ended.
  virtual void pauseChanged(bool) {}
  // A pause for the window away ends by itself, when it is back or after a
  // minute (online: the other side's game holds with it).
  virtual bool awayPauseEnds() const { return false; }

  // ---- The end
  // The program is to end here to run again from its start (a replay's jump back).
  virtual bool restartPending() const { return false; }
  // The program ends by the player's doing, not by the mode's.
  virtual void endedHere() {}
  // After the program ended: whether it runs again from its start (the mode is then ready for it).
  virtual bool restarts() { return false; }

 protected:
  // A mode is owned as what it is, never through this interface.
  ~WindowMode() = default;
};

// The game played here: the player's own keys, every answer the default.
class WindowLocal final : public WindowMode {
 public:
  KeySource& keys() override { return keys_; }

 private:
  PlayerKeys keys_;
};

}  // namespace qx::sdl
