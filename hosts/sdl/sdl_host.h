// The desktop window host: the platform on SDL2 (window, keyboard, controllers, sound, real time).
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "hosts/sdl/program_clock.h"
#include "hosts/sdl/screenshot.h"
#include "hosts/sdl/sdl_audio.h"
#include "hosts/sdl/settings.h"
#include "input/paddle_keys.h"
#include "platform/host.h"
#include "platform/key_repeat.h"
#include "platform/screen.h"

namespace qx::sdl {

// The first two controllers each steer one player.
inline constexpr int padPlayers = 2;

inline constexpr const char* windowTitle = "Quorvix";
inline constexpr const char* pausedWindowTitle = "Quorvix (paused)";
// The window's end by its close button is the program's normal end; by a
// signal, 128 and the signal's number.
inline constexpr int signalEndBase = 128;

// What the player changed in the window, for the settings file to keep.
enum class WindowChange { fullscreen = 0, windowSize = 1, sound = 2 };

// Program time follows the real clock. Waits sleep (taking in events
// meanwhile); a game that fell behind just goes on. showPicture only copies:
// the window is drawn from the waits, at most once per display refresh and
// only when the wait leaves room for it, so presenting never holds the game
// back. Pictures shown in quick succession are queued (up to three) so that
// each one, a lit flash too, is on the display for at least one refresh.
//
// The window's own end (its close button, SIGTERM, SIGINT, SIGHUP) is no game
// key: the waits wake for it, wherever the game is, and end the program from
// there (ProgramEnd).
class SdlHost : public Host {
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
  void idleUntilUs(std::int64_t untilUs) override { run(untilUs, true); }
  void pumpInput() override;
  void showPicture(const GraphicsScreen& screen) override;
  void startTone(int frequencyHz, float durationTicks, std::int64_t startUs, std::int64_t durationUs) override;
  TimeOfDay timeOfDay() override;
  std::string dataDirectory() override;
  void programEnds(int status, const std::string& errorLine) override;

  // Where the title file is looked for when not in the working directory
  // (empty: the program's own data directory).
  void setDataDirectory(std::string directory) { dataDirectory_ = std::move(directory); }
  // Told each time the player changes a setting in the window.
  void onWindowChange(std::function<void(WindowChange, const Settings&)> told) { windowChanged_ = std::move(told); }
  // The settings as they stand now.
  const Settings& settings() const { return settings_; }
  bool paused() const { return paused_; }
  bool soundOn() const { return !settings_.mute; }
  // For tests: append "<program time us> <frequency Hz> <length us>" to this
  // file for each tone the game starts.
  void writeTonesTo(const std::string& path);

  // How many times the window was drawn, for the benchmark.
  std::int64_t presents() const { return presents_; }
  // For the benchmark: append "<program time us> <presents>" to this file
  // four times a second.
  void writeStatsTo(const std::string& path);

 private:
  struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    std::array<bool, 4> dpad{};
    std::array<bool, 4> stick{};
    std::array<bool, 4> held{};  // either of the two
  };

  // Let time pass to untilUs (idle: longer, until input arrives), handling
  // events and drawing the window when due.
  void run(std::int64_t untilUs, bool idle);
  void drainEvents();
  // Throws ProgramEnd when the window was asked to end.
  void endIfAsked();
  // Returns true when the event was input for the game (or ended a pause).
  bool handleEvent(const SDL_Event& event);
  bool handleWindowEvent(const SDL_WindowEvent& event);
  bool handleKeyDown(const SDL_KeyboardEvent& key);
  void handleKeyUp(const SDL_KeyboardEvent& key);
  bool handleText(const char* text);
  // A key went down: its keystroke now, and repeats while it is held.
  void press(KeyRepeat& repeat, const std::string& key);
  void deliver(const std::string& key);
  void deliverRepeats();
  void releaseAllKeys();
  void sleepUntil(std::int64_t wakeUs);

  // The pause (the Pause key, or the window out of sight): program time and
  // the sound stand still until the next keystroke.
  void setPaused(bool paused);
  void updateTitle();
  // A line in the window's title for a few seconds (and on standard error).
  void notify(const std::string& line);
  void applySoundLevel();
  void toggleSound();
  void noteWindowSize();
  void tell(WindowChange change);

  // Controllers.
  void padAdded(int deviceIndex);
  void padRemoved(SDL_JoystickID id);
  int padPlayer(SDL_JoystickID id) const;
  void padButton(SDL_JoystickID id, Uint8 button, bool down);
  void padAxis(SDL_JoystickID id, Uint8 axis, Sint16 value);
  void padUpdate(int player, PaddleMove direction);

  // The window.
  void presentIfDue(std::int64_t nowUs, std::int64_t untilUs);
  void present();
  bool uploadPicture();
  bool ensureScaledTarget(int width, int height);
  void setFullScreen(bool full);
  void checkFullScreen();
  // What waits for real time: the title's line, the window's size, the focus, full screen.
  void housekeeping();
  // How long a sleep may last now, for the housekeeping and the end signals.
  int sleepLimitMs() const;
  void toggleFullScreen();
  void setIcon();
  // F12: the picture is saved beside the game (a large PNG takes a while).
  void writeScreenshot();
  // Tell where the saved pictures went; wait for them all when asked.
  void reportScreenshots(bool waitForAll);
  // For an error stop: the error line on the picture when it is not there yet.
  void showErrorLine(const std::string& errorLine);
  void updateRefreshPeriod();
  std::int64_t nextPresentDueUs() const;

  Settings settings_;
  std::string dataDirectory_;
  std::function<void(WindowChange, const Settings&)> windowChanged_;
  ProgramClock clock_;
  Platform* platform_ = nullptr;
  SdlAudio audio_{clock_};
  std::FILE* tones_ = nullptr;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;  // 320 x 200, the colours of the shown picture
  SDL_Texture* scaled_ = nullptr;   // the picture enlarged by whole factors
  int windowedWidth_ = 0;
  int windowedHeight_ = 0;
  int scaledWidth_ = 0;
  int scaledHeight_ = 0;
  bool targetsSupported_ = false;
  bool vsync_ = false;
  bool videoStarted_ = false;
  bool controllersStarted_ = false;

  static constexpr std::size_t queueCapacity = 3;
  std::array<Pixels, queueCapacity> queue_{};
  std::size_t queueHead_ = 0;
  std::size_t queueSize_ = 0;
  std::int64_t queuedSinceUs_ = 0;
  Pixels displayed_{};
  bool uploaded_ = false;
  bool needsRedraw_ = true;
  std::int64_t refreshPeriodUs_ = 16'667;
  std::int64_t lastPresentUs_ = -1'000'000;
  std::int64_t presentCostUs_ = 1'000;
  std::int64_t presents_ = 0;
  std::FILE* stats_ = nullptr;
  std::int64_t nextStatsUs_ = 0;

  bool paused_ = false;
  bool textAllowed_ = true;
  // 0 or more: the window was asked to end with this status.
  int endStatus_ = -1;
  int sleepCapMs_ = 40;
  std::vector<std::future<SavedPicture>> screenshots_;
  std::string notice_;
  std::int64_t noticeUntilRealUs_ = 0;
  // A window size not told yet: told once it has held for a moment.
  bool windowSizeNoted_ = false;
  std::int64_t windowSizeNotedRealUs_ = 0;
  // Full screen by a window without a border that covers the screen (when
  // no window manager makes the window as large as the screen).
  bool fakeFullScreen_ = false;
  std::int64_t fullScreenCheckRealUs_ = -1;
  // The focus went elsewhere at this real time (a pause once it stays away).
  bool focusAway_ = false;
  std::int64_t focusLostRealUs_ = 0;

  // The held-key rule: one for the keyboard, one for each controller.
  KeyRepeat keyRepeat_;
  // The keystroke of each key held down, by its place.
  std::map<SDL_Scancode, std::string> heldKeys_;
  // A character key that went down: its keystroke comes with the text input.
  SDL_Scancode textKey_ = SDL_SCANCODE_UNKNOWN;
  std::array<Pad, padPlayers> pads_{};
  std::array<KeyRepeat, padPlayers> padRepeats_;
  std::vector<std::string> repeatKeys_;
};

}  // namespace qx::sdl
