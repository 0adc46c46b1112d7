// The desktop window host: the platform on SDL2 (window, keyboard, controllers, sound, real time).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosts/sdl/keymap.h"
#include "hosts/sdl/program_clock.h"
#include "hosts/sdl/replay_recording.h"
#include "hosts/sdl/sdl_audio.h"
#include "hosts/sdl/sdl_input.h"
#include "hosts/sdl/sdl_replay.h"
#include "hosts/sdl/sdl_window.h"
#include "hosts/sdl/settings.h"
#include "online/lockstep.h"
#include "online/session.h"
#include "platform/host.h"
#include "platform/screen.h"

namespace qx::sdl {

inline constexpr const char* pausedWindowTitle = "Quorvix (paused)";
// Over the paused picture, dimmed.
inline constexpr const char* pausedMessage = "Paused: press a key to go on";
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
  void waitUntilUs(std::int64_t untilUs) override { run(untilUs, false); }
  void idleUntilUs(std::int64_t untilUs) override;
  void pumpInput() override;
  void showPicture(const GraphicsScreen& screen) override;
  void startTone(int frequencyHz, float durationTicks, std::int64_t startUs, std::int64_t durationUs) override;
  TimeOfDay timeOfDay() override;
  std::string dataDirectory() override;
  void programEnds(int status, const std::string& errorLine) override;
  void keyWaitChanged(KeyWait kind) override;

  // The session's recording: its file is made when play is reached, and F10 keeps it for ever.
  void setRecording(WindowRecording* recording);
  // A replay to watch (nullptr: none): its keys enter at their program times,
  // the player's keys steer the watching until Enter takes over.
  void setPlayback(ReplayPlayback* playback, PlaybackWatch* watch);
  // After the program ended: whether a jump back asked for it to run again
  // from the start (the host is then ready for it).
  bool replayRestarts();

  // Before an online game's program starts (sdl_host_online.cpp): the window
  // shows these lines (and the title this line) while the session's hellos go
  // on, and stays responsive (the close button, Esc or F8 gives up, as do the
  // end signals). Returns -1 once both sides play; otherwise the status to
  // end with (0 when the player gave up, 1 when the session ended first,
  // with its message kept in the window until a key, or no answer came in
  // giveUpUs of real time, 0 for no limit).
  int awaitOnlineStart(online::Session& session, const std::vector<std::string>& lines, const std::string& title,
                       std::int64_t giveUpUs);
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
  void showNotice(const std::string& line, std::int64_t durationUs);
  void clearNotice();
  // The window, for what the host draws over the picture (SdlWindow's notices).
  SdlWindow& window() { return window_; }
  // The settings as they stand now.
  const Settings& settings() const { return settings_; }
  bool paused() const { return input_.paused(); }
  bool soundOn() const { return !settings_.mute; }
  // For tests: append "<program time us> <frequency Hz> <length us>" to this
  // file for each tone the game starts.
  void writeTonesTo(const std::string& path);

  // How many times the window was drawn, for the benchmark.
  std::int64_t presents() const { return window_.presents(); }
  // For the benchmark: append "<program time us> <presents>" to this file
  // four times a second.
  void writeStatsTo(const std::string& path);

 private:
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
  void notify(const std::string& line);
  void applySoundLevel();
  void toggleSound();
  void tell(WindowChange change);
  // F10: the recording is kept for ever.
  void keepRecording();

  // The replay being watched (sdl_host_replay.cpp).
  bool watching() const { return playback_ != nullptr && !playback_->takenOver; }
  // The watching holds program time (Space), except for a step or a jump.
  bool replayHolds() const { return watching() && replayPaused_ && !stepping_ && jumpToUs_ < 0; }
  void replayKey(const std::string& key);
  // The replay's keys due by the wait's end enter; its end comes; a jump runs
  // program time on without pacing. Returns whether keys entered.
  bool playReplay(std::int64_t untilUs, bool idle, std::int64_t askedUs);
  void jumpTo(std::int64_t targetUs);
  void finishJump();
  void takeOver();
  void reopenAudio();

  // Online (sdl_host_online.cpp): the session plays with the other side.
  bool onlinePlaying() const { return session_ != nullptr && session_->state() == online::State::playing; }
  // Inside a wait: take in the session, enter
  // the keys of both sides due by untilUs, and hold program time while the
  // other side is behind; true while held.
  bool stepOnline(std::int64_t untilUs, bool& keysEntered);
  // Program time held for the online game (for the other side, or at the end of a key poll's wait).
  void holdForOnline(bool hold);
  // The session's news for the player: its end once, and what holds the game.
  void tellOnline();
  // The one place what holds the online game ("Waiting for the other player",
  // "The other player paused") is shown to the player; empty: nothing holds it.
  void showOnlineHold(const std::string& hold);
  // The waiting screen before an online game: the lines in the adapter's font.
  void showWaitingScreen(const std::vector<std::string>& lines);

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
  ReplayPlayback* playback_ = nullptr;
  PlaybackWatch* playbackWatch_ = nullptr;
  bool replayPaused_ = false;
  bool stepping_ = false;
  // A jump's target program time (-1: none), and the real time it began.
  std::int64_t jumpToUs_ = -1;
  std::int64_t jumpStartRealUs_ = 0;
  std::int64_t jumpShownRealUs_ = 0;
  bool restartPending_ = false;
  // The picture shown last during a jump, shown once it lands.
  const GraphicsScreen* jumpPicture_ = nullptr;
  std::int64_t lastPumpRealUs_ = 0;
  std::int64_t titleSecond_ = -1;
  // In a key poll's idle time that a replay's key has ended: the end, whose keys are the wait's own (-1: none yet).
  std::int64_t idleKeyedUntilUs_ = -1;
  std::FILE* tones_ = nullptr;
  std::FILE* stats_ = nullptr;
  std::int64_t nextStatsUs_ = 0;
  bool videoStarted_ = false;

  online::Session* session_ = nullptr;
  std::unique_ptr<online::Lockstep> lockstep_;
  bool onlineHeld_ = false;
  // The game has been held long enough to say so (or the other player paused): the sound is quiet.
  bool onlineQuiet_ = false;
  // The title's "online as player N", and the notice of what holds the game.
  std::string onlineLine_;
  std::string onlineHold_;

  // 0 or more: the window was asked to end with this status.
  int endStatus_ = -1;
  int sleepCapMs_ = 40;
  std::string notice_;
  std::int64_t noticeUntilRealUs_ = 0;
  // The focus went elsewhere at this real time (a pause once it stays away).
  bool focusAway_ = false;
  std::int64_t focusLostRealUs_ = 0;
};

}  // namespace qx::sdl
