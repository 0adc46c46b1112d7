// The window in an online game: the hellos before the program, the keys through the session, the lockstep's holds,
// and what the player is told.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hosts/sdl/window_mode.h"
#include "online/online_keys.h"
#include "online/session.h"

namespace qx::sdl {

class SdlHost;

// The window's mode in an online game: its keys but F8 go to the session (its
// key source), and program time passes only as far as the session lets it:
// held, as a pause holds it, while the other side is behind.
class WindowOnline final : public WindowMode {
 public:
  // Before the program starts: the window shows these lines (and the title
  // this line) while the session's hellos go on, and stays responsive (the
  // close button, Esc or F8 gives up, as do the end signals). Returns -1 once
  // both sides play; otherwise the status to end with (0 when the player gave
  // up, 1 when the session ended first, with its message kept in the window
  // until a key, or no answer came in giveUpUs of real time, 0 for no limit).
  static int awaitStart(SdlHost& host, online::Session& session, const std::vector<std::string>& lines,
                        const std::string& title, std::int64_t giveUpUs);
  // The same for anything else awaited: ready is asked every few milliseconds, true once it has come, or
  // false with why it never will in failure.
  static int awaitStart(SdlHost& host, const std::function<bool(std::string& failure)>& ready,
                        const std::vector<std::string>& lines, const std::string& title);

  // The waiting screen's lines, and the title this line, before the session begins (the relay being reached).
  static void showLines(SdlHost& host, const std::vector<std::string>& lines, const std::string& title);
  // Why the online game cannot begin, on the picture and in the title (and on standard error) until a key, a
  // controller's button or the close button: 1, or the end signal's status.
  static int showFailure(SdlHost& host, const std::string& failure);

  WindowOnline(SdlHost& host, online::Session& session);

  online::Session& session() { return keys_.session(); }
  online::OnlineKeys& keys() override { return keys_; }
  bool playing() const { return keys_.playing(); }
  // The program starts now, at program time 0 on both sides.
  void start();
  // Inside a wait: take in the session, enter the keys of both sides due by
  // untilUs (keysEntered then set), and hold program time while the other
  // side is behind; true while held.
  bool step(std::int64_t untilUs, bool& keysEntered);
  // Program time held for the online game (for the other side, or at the end of a key poll's wait).
  void hold(bool hold);
  bool held() const { return held_; }
  // The session's news for the player: its end once, and what holds the game.
  void tell();
  // The game has been held long enough to say so (or the other player paused): the sound is quiet.
  bool quiet() const override { return quiet_; }

  // Paused, the other side hears that this one is still there.
  void whileStanding() override;
  // Held for the other side: the session is taken in often, less so once the hold is told.
  bool holds(std::int64_t untilUs, bool& inputArrived) override { return step(untilUs, inputArrived); }
  int heldSleepMs() const override { return quiet_ ? 20 : 1; }
  bool holdsClock() const override { return held_; }
  // The wait ends only where the lockstep let program time go, however far the clock ran meanwhile.
  bool mayEnd(std::int64_t untilUs) const override { return allowedUs_ >= untilUs; }
  // Online, the other side hears often how far this one has sent.
  std::int64_t wakeUs(std::int64_t nowUs) override;
  // A key poll's idle time ends where it was asked to on both sides: the
  // clock holds there until the next wait, as a pause holds it.
  bool idleEndsOnTime() const override { return playing(); }
  bool awayPauseEnds() const override { return playing(); }
  void idleEnded(std::int64_t untilUs) override;
  // The title's "online as player N" (none once the session has ended).
  std::string title(const std::string& hostTitle, const std::string& saidLine, std::string& fullScreenLine,
                    std::int64_t nowUs) override;
  // The other side holds meanwhile, and says why.
  void pauseChanged(bool paused) override { session().pauseLocal(paused); }

 private:
  // The one place what holds the online game ("Waiting for the other player",
  // "The other player paused") is shown to the player; empty: nothing holds it.
  void showHold(const std::string& hold);

  // The session's keys, noting that one entered.
  class Keys final : public online::OnlineKeys {
   public:
    Keys(online::Session& session, bool& entered) : OnlineKeys(session), entered_(entered) {}
    void entering(const online::SessionKey&) override { entered_ = true; }

   private:
    bool& entered_;
  };

  SdlHost& host_;
  // A key of the session entered in this step of the wait.
  bool keyEntered_ = false;
  Keys keys_;
  bool held_ = false;
  // How far the lockstep let program time go at the last step of the wait.
  std::int64_t allowedUs_ = KeySource::never;
  bool quiet_ = false;
  std::string line_;
  std::string hold_;
};

}  // namespace qx::sdl
