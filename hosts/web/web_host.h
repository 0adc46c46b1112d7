// The web page's host: program time on the page's clock, the canvas, WebAudio,
// the page's keys, on-screen controls and controllers, and the pause while nobody looks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/web/online_game.h"
#include "hosts/web/page_events.h"
#include "hosts/web/replay_watching.h"
#include "hosts/web/web_mode.h"
#include "online/watch.h"
#include "platform/host.h"
#include "platform/replay_file.h"
#include "platform/screen.h"
#include "platform/services/key_feed.h"
#include "platform/services/pad_buttons.h"
#include "platform/services/said_rows.h"
#include "platform/services/shown_colours.h"
#include "program/key_source.h"

namespace qx::web {

// One frame of the canvas: four bytes (red, green, blue, alpha) per pixel.
using CanvasPixels = std::array<std::uint8_t, screenWidth * screenHeight * 4>;

// The key string of a key the page reports: a character's Unicode code point
// (control codes for Enter, Backspace, Tab, Esc and Ctrl with a letter), or
// minus a scan code for a key without a character; "" when the adapter's
// character set has no such character.
std::string keyString(int pageKey);

// The page's name of the moment (its data-moment, which shows the keys that
// fit), how many pads it shows and whose turn it is (0 outside play).
struct Moment {
  const char* name = "none";
  int pads = 0;
  int turn = 0;
};
Moment momentOf(KeyWait kind);

// The page's time of day, seconds rounded to the nearest.
TimeOfDay pageTimeOfDay();

// The blocking waits give the browser its turn (a sleep under Asyncify that
// the page's next input ends early), so the page stays alive while the
// program runs straight through. Program time stops while the page pauses.
// The colours the page draws each colour index in (RGBA), by the player's choice of palette.
std::array<std::array<std::uint8_t, 4>, 256> pageColours();

class WebHost : public Host {
 public:
  WebHost();

  void attach(Platform& platform) override { platform_ = &platform; }
  std::int64_t nowUs() override;
  void waitUntilUs(std::int64_t untilUs) override { run(untilUs, false); }
  void idleUntilUs(std::int64_t untilUs) override { run(untilUs, true); }
  void pumpInput() override;
  void showPicture(const GraphicsScreen& screen) override;
  void startTone(int frequencyHz, float durationTicks, std::int64_t startUs, std::int64_t durationUs) override;
  void keyWaitChanged(KeyWait kind) override;
  void frameBegins() override { sayText(); }
  void textChanged(int row) override { saidRows_.changed(row); }
  TimeOfDay timeOfDay() override;
  MachineRules rules() override;
  std::string dataDirectory() override { return "/data"; }
  void programEnds(int status, const std::string& errorLine) override;

  // Plays a replay: its keys enter at their times and the player's are left
  // out until a take over. The program runs without pacing, pictures or tones
  // up to fromUs, then on at speed (program time to the page's clock), or
  // paused there when a jump back left a paused replay.
  // From resume (a snapshot of its run; nullptr: the start), scanning it to its end first when asked; feed:
  // where a replay still being made comes from (a match watched live), if anywhere.
  void playReplay(const replay::Replay& replay, std::int64_t fromUs, double speed, bool paused,
                  const RunSnapshot* resume, bool scanning, ReplayFeed* feed = nullptr) noexcept;
  // The replay's cursor (nullptr: none).
  const ReplayKeys* replayKeys() const { return replay_ ? &replay_->keys() : nullptr; }
  // After the program ended: the match's watchers are given it to its end (a few seconds at most), the
  // browser having its turn meanwhile.
  static void lingerForWatchers(online::WatchServer& watchers);
  // Where a jump back asked the program to run again to from its start (else -1), at what speed, and whether paused.
  std::int64_t restartAtUs() const { return restartAtUs_; }
  double speed() const { return speed_; }
  bool paused() const { return paused_; }
  // Whether the replay watched is held at its end.
  bool replayEnded() const { return replay_ && replay_->ended(); }
  // Told of the replay's end reached (its status), where the page holds it.
  void onReplayEnd(std::function<void(int)> told) {
    if (replay_) replay_->onEnd(std::move(told));
  }

  // Plays online: program time goes on the lockstep's wait rule, the page's
  // keys go to the session (F8 ends this side's program alone), the pause
  // pauses both sides, from the host's time of day.
  void playOnline(online::Session& session);
  // The room's session began while the program played alone: it ended to
  // start again, online.
  bool onlineStarts() const { return onlineStarts_; }

 private:
  // Let program time pass to untilUs (while paused, until the pause ends),
  // taking in the page's input. An idle wait may last longer, until a
  // keystroke comes.
  void run(std::int64_t untilUs, bool idle);
  // Take in every event the page has queued.
  void takeEvents();
  // The feed's keystrokes to the keyboard, after the pause's end when they ended it.
  void deliver(bool pauseEnded);
  void deliverRepeats();
  // A controller's button pressed: its keys to the feed (true when they ended the pause), or the pause.
  bool padPress(PadButton button);
  void pause();
  void resume();
  // The program clock goes on from its time now (after a change of speed or pause).
  void rebase();
  // A replay being watched (replay_watching.h).
  friend class ReplayWatching;
  // What the page does by the game it runs (web_mode.h).
  friend class WebMode;
  // Put the picture on the canvas if it changed since it was last put there.
  void drawPicture();
  // The player's choices in the page's settings: own keys, the palette, soft flashes.
  void takeChoices();
  // The rows the game wrote since it last settled, to the page's screen
  // reader: each as it reads now, less what was said of it already; nothing
  // while a replay runs faster than it was played, or jumps.
  void sayText();
  // Online (online_game.h).
  friend class OnlineGame;

  Platform* platform_ = nullptr;
  // Program time clockUs_ was at the page's clock clockMs_, and goes on at
  // speed_ unless the page is paused (or a jump runs without pacing).
  double clockMs_ = 0;
  std::int64_t clockUs_ = 0;
  double speed_ = 1;
  bool paused_ = false;
  // What the waits do by the game the page runs: played here, a replay
  // watched (its jump and step too, which run on after a take over), or an
  // online game; the replay's and the online game's are kept here.
  PlayingHere here_{*this};
  std::optional<ReplayWatching> replay_;
  std::optional<OnlineGame> online_;
  WebMode* mode_ = &here_;
  // Where the game's keys come from: the player's, a replay's (taking over
  // hands the waits the player's keys), or the online session's.
  PlayerKeys player_;
  KeySource* source_ = &player_;
  // Where a jump back starts the program again.
  std::int64_t restartAtUs_ = -1;
  // A replay's key poll ended on time here: the clock stands here until the next wait.
  std::int64_t polledToUs_ = -1;
  // A keystroke came (or a pause ended) in this wait.
  bool delivered_ = false;
  KeyFeed feed_{inputSources};
  PadButtons padButtons_;
  std::vector<std::string> keys_;
  KeyWait keyWait_ = KeyWait::none;
  Pixels shown_{};
  bool shownDrawn_ = false;
  // What the canvas shows, as colour numbers and as its pixels.
  Pixels drawn_{};
  bool canvasDrawn_ = false;
  CanvasPixels canvas_{};
  std::array<std::array<std::uint8_t, 4>, 256> canvasColours_{};
  SoftFlashes softFlashes_;
  // The rows the game wrote, for the page's screen reader.
  SaidRows saidRows_;
  // The player's own pause key in play ("" for the Pause key alone).
  std::string pauseKey_;
  // The room's session began while the program played alone.
  bool onlineStarts_ = false;
};

}  // namespace qx::web
