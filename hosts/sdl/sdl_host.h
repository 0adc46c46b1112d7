// The desktop window host: the platform on SDL2 (window, keyboard, controllers, sound, real time).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosts/sdl/away_rule.h"
#include "hosts/sdl/error_stop.h"
#include "hosts/sdl/keymap.h"
#include "hosts/sdl/program_clock.h"
#include "hosts/sdl/replay_recording.h"
#include "hosts/sdl/sdl_audio.h"
#include "hosts/sdl/sdl_input.h"
#include "hosts/sdl/sdl_replay.h"
#include "hosts/sdl/sdl_window.h"
#include "hosts/sdl/settings.h"
#include "hosts/sdl/window_clips.h"
#include "hosts/sdl/window_mode.h"
#include "hosts/sdl/window_observer.h"
#include "hosts/sdl/window_online.h"
#include "hosts/sdl/window_replay.h"
#include "online/session.h"
#include "online/watch.h"
#include "platform/host.h"
#include "platform/screen.h"
#include "platform/services/said_rows.h"
#include "platform/services/shown_colours.h"
#include "program/key_source.h"
#include "program/run_snapshots.h"

namespace qx::sdl {

inline constexpr const char* pausedWindowTitle = "Quorvix (paused)";
// Over the paused picture, dimmed.
inline constexpr const char* pausedMessage = "Paused: press a key to go on";
inline constexpr const char* awayPausedMessage =
    "Paused while this window is away: the game goes on when it is back, or in a minute";
// The window's end by its close button is the program's normal end; by a
// signal, 128 and the signal's number.
inline constexpr int signalEndBase = 128;

// What the player changed in the window, for the settings file to keep (windowSize: the
// window's normal size and whether it is maximised).
enum class WindowChange { fullscreen = 0, windowSize = 1, sound = 2 };

// The host's clock is the real clock less the pauses; the waits sleep on it
// (taking in events meanwhile), and one that wakes far behind lets it slip. The window (SdlWindow)
// is drawn from the waits; the input (SdlInput) is taken in by them; the
// sound (SdlAudio) plays on its own thread.
//
// The window's own end (its close button, SIGTERM, SIGINT, SIGHUP) is no game
// key: the waits wake for it, wherever the game is, and end the program from
// there (ProgramEnd).
class SdlHost : public Host, private SdlInput::Target {
 public:
  explicit SdlHost(const Settings& settings = {});
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;
  ~SdlHost() override;

  // Open the window, the sound and the controllers. False, with the reason,
  // when no window can be opened. No sound device only prints one line.
  bool open(std::string& error);
  // Close everything; also done by the destructor.
  void close();

  void attach(Platform& platform) override { platform_ = &platform; }
  std::int64_t nowUs() override { return clock_.nowUs(); }
  // The clock of the player's keys and their repeats: program time, except while
  // a replay is watched, when program time jumps and stands still at the
  // viewer's keys, and the keys go by the real clock.
  std::int64_t inputUs() const { return mode_->keysByRealClock() ? clock_.realUs() : clock_.nowUs(); }
  void waitUntilUs(std::int64_t untilUs) override { run(untilUs, false); }
  void idleUntilUs(std::int64_t untilUs) override;
  void pumpInput() override;
  void showPicture(const GraphicsScreen& screen) override;
  void startTone(int frequencyHz, float durationTicks, std::int64_t startUs, std::int64_t durationUs) override;
  TimeOfDay timeOfDay() override;
  MachineRules rules() override;
  std::string dataDirectory() override;
  void programEnds(int status, const std::string& errorLine) override;
  void keyWaitChanged(KeyWait kind) override;
  void frameBegins() override { sayInTitle(); }
  void textChanged(int row) override { saidRows_.changed(row); }

  // The session's recording: its file is made when play is reached, and F10 keeps it for ever.
  void setRecording(WindowRecording* recording);
  // A replay to watch (nullptr: none): its keys enter at their program times,
  // the player's keys steer the watching until Enter takes over.
  void setPlayback(ReplayKeys* playback, PlaybackWatch* watch);
  // After the program ended: whether a jump back asked for it to run again
  // (the host is then ready for it), and from which of the run's snapshots
  // (the nearest before where it goes; nullptr: from the start).
  bool replayRestarts();
  const RunSnapshot* replayResume() const { return replay_ != nullptr ? replay_->resume() : nullptr; }
  // The watched replay's run is kept in these as it plays; its first run goes to its end without pacing to find
  // its serves, then it starts again.
  void scanReplay(RunSnapshots& snapshots, bool readThrough) {
    if (replay_ != nullptr) replay_->scan(snapshots, readThrough);
  }

  // Before an online game's program starts: the waiting screen while the
  // session's hellos go on (WindowOnline::awaitStart).
  int awaitOnlineStart(online::Session& session, const std::vector<std::string>& lines, const std::string& title,
                       std::int64_t giveUpUs) {
    return WindowOnline::awaitStart(*this, session, lines, title, giveUpUs);
  }
  // Anything else awaited before the program starts, on the same waiting screen (a match to watch).
  int awaitStart(const std::function<bool(std::string& failure)>& ready, const std::vector<std::string>& lines,
                 const std::string& title) {
    return WindowOnline::awaitStart(*this, ready, lines, title);
  }
  // The match's watchers (the host of an online game; nullptr: none): looked after in the online waits.
  void setWatchers(online::WatchServer* watchers) { watchers_ = watchers; }
  // Before it: these lines on the waiting screen, and the title this line (while the relay is reached).
  void showOnlineLines(const std::vector<std::string>& lines, const std::string& title) {
    WindowOnline::showLines(*this, lines, title);
  }
  // Why an online game cannot begin, on the picture until a key (WindowOnline::showFailure): the status to end with.
  int showOnlineFailure(const std::string& failure) { return WindowOnline::showFailure(*this, failure); }
  // The online game to play (nullptr: none), before the platform is made: it
  // starts from the session's time of day; the window's keys but F8 go to the
  // session, and program time passes only as far as the session lets it.
  void setSession(online::Session* session);

  // Where the title file is looked for when not in the working directory
  // (empty: the program's own data directory).
  void setDataDirectory(std::string directory) { dataDirectory_ = std::move(directory); }
  // Told each time the player changes a setting in the window.
  void onWindowChange(std::function<void(WindowChange, const Settings&)> told) { windowChanged_ = std::move(told); }
  // A line in the window's title and over the picture for durationUs of real
  // time (0: until the next one or clearNotice), not on standard error: F9, a
  // setting the file could not give.
  void showNotice(const std::string& line, std::int64_t durationUs, NoticePlace place = NoticePlace::bottom);
  void clearNotice();
  // The window, for what the host draws over the picture (SdlWindow's notices).
  SdlWindow& window() { return window_; }
  // After the program ended: whether F6 at the menu asked for the list of kept
  // replays (the host is then ready to watch one).
  bool takeReplaysListAsk();
  // The settings as they stand now.
  const Settings& settings() const { return settings_; }
  bool paused() const { return input_.paused(); }
  bool soundOn() const { return !settings_.mute; }
  // The newest picture the window was handed, as it shows it (colour numbers, or a soft flash's).
  const Pixels& windowPicture() const { return window_.newestPicture(); }
  // How many times the window was drawn, for the benchmark.
  std::int64_t presents() const { return window_.presents(); }
  // Hand the tones and the drawing to this observer too, for the tests and the benchmark (nullptr: none).
  void setObserver(WindowObserver* observer) { observer_ = observer; }

 private:
  // The picture to the window, a wall flash softly when the player asks for it.
  void showSoftly(const GraphicsScreen& screen);
  // The game settled: its newest line to the title, when the player asks for it
  // (nothing while a replay runs faster than 1x or jumps).
  void sayInTitle();
  // Let time pass to untilUs (idle: longer, until input arrives), handling
  // events and drawing the window when due.
  void run(std::int64_t untilUs, bool idle);
  // Throws ProgramEnd when the window was asked to end.
  void endIfAsked();
  // Returns true when the event was input for the game (or ended a pause).
  bool handleEvent(const SDL_Event& event);
  void handleWindowEvent(const SDL_WindowEvent& event);
  void sleepUntil(std::int64_t wakeUs);

  // SdlInput's keystrokes, window keys and the pause's end.
  void keystroke(const std::string& key) override;
  void windowKey(KeyAction action) override;
  void pauseEnded() override { pauseChanged(); }

  // The pause (the Pause key, or the window out of sight): program time and
  // the sound stand still until the next keystroke.
  void setPaused(bool paused);
  void pauseChanged();
  void updateTitle();
  // A line in the window's title and over the picture for a few seconds, and on standard error.
  void notify(const std::string& line, NoticePlace place = NoticePlace::bottom);
  void applySoundLevel();
  void toggleSound();
  void tell(WindowChange change);
  // F10: the recording is kept for ever.
  void keepRecording();
  // F7: the last 30 s as a clip and a video in the pictures folder (window_clips.cpp).
  void saveClip();

  // The replay being watched (window_replay.h), until the player takes over.
  friend class WindowReplay;
  // The sound places its tones by program time, which has jumped: it starts afresh.
  void reopenAudio();

  // The online game (window_online.h): the session plays with the other side.
  friend class WindowOnline;
  // The list of kept replays (window_replay_list.h) before any program runs.
  friend class WindowReplayList;
  // The error stop (error_stop.h) holds the window on the error's message.
  friend class ErrorStop;

  // What waits for real time: the title's line, the window's size, the focus, full screen.
  void housekeeping();
  // How long a sleep may last now, for the housekeeping and the end signals.
  int sleepLimitMs() const;
  // Tell where the saved pictures went; wait for them all when asked.
  void reportScreenshots(bool waitForAll);

  Settings settings_;
  std::string dataDirectory_;
  std::function<void(WindowChange, const Settings&)> windowChanged_;
  ProgramClock clock_;
  Platform* platform_ = nullptr;
  SdlAudio audio_{clock_};
  SdlWindow window_{clock_, settings_};
  SdlInput input_{*this, settings_.keyRepeat};
  WindowRecording* recording_ = nullptr;
  WindowClips clips_;
  bool replaysListAsked_ = false;
  // What the waits do by the game the window runs, and where its keys come
  // from: played here, a replay being watched (taking over hands the host the
  // local mode), or an online game (window_mode.h). The replay's and the
  // online game's are kept here for as long as they are set.
  WindowLocal local_;
  WindowMode* mode_ = &local_;
  std::unique_ptr<WindowReplay> replay_;
  // A wall flash shown softly, when the player asks for it.
  SoftFlashes softFlashes_;
  // The game's rows written, and the newest line said in the title (title_words).
  SaidRows saidRows_;
  std::string saidLine_;
  // The player's own pause key in play ("" for the Pause key alone), and the moment.
  std::string pauseKey_;
  KeyWait keyWait_ = KeyWait::none;
  std::int64_t lastPumpRealUs_ = 0;
  WindowObserver* observer_ = nullptr;
  bool videoStarted_ = false;

  std::unique_ptr<WindowOnline> online_;
  online::WatchServer* watchers_ = nullptr;

  // 0 or more: the window was asked to end with this status.
  int endStatus_ = -1;
  int sleepCapMs_ = 40;
  std::string notice_;
  std::int64_t noticeUntilRealUs_ = 0;
  // When the window being away pauses the game, and online when that pause ends.
  AwayRule away_;
};

}  // namespace qx::sdl
