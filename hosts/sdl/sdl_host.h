// The desktop window host: the platform on SDL2 (window, keyboard, controllers, sound, real time).
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hosts/sdl/pad_repeat.h"
#include "hosts/sdl/program_clock.h"
#include "hosts/sdl/sdl_audio.h"
#include "platform/host.h"
#include "platform/screen.h"

namespace qx::sdl {

inline constexpr int windowWidth = 960;
inline constexpr int windowHeight = 720;
inline constexpr const char* windowTitle = "Quorvix";

// Program time follows the real clock. Waits sleep (taking in events
// meanwhile); a game that fell behind just goes on. showPicture only copies:
// the window is drawn from the waits, at most once per display refresh and
// only when the wait leaves room for it, so presenting never holds the game
// back. Pictures shown in quick succession are queued (up to three) so that
// each one, a lit flash too, is on the display for at least one refresh.
class SdlHost : public Host {
 public:
  SdlHost();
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
  };

  // Let time pass to untilUs (idle: longer, until input arrives), handling
  // events and drawing the window when due.
  void run(std::int64_t untilUs, bool idle);
  void drainEvents();
  // Returns true when the event was input for the game (or ended a pause).
  bool handleEvent(const SDL_Event& event);
  bool handleKeyDown(const SDL_KeyboardEvent& key);
  bool handleText(const char* text);
  void deliver(const std::string& key);
  void sleepUntil(std::int64_t wakeUs);

  // Controllers.
  void padAdded(int deviceIndex);
  void padRemoved(SDL_JoystickID id);
  int padPlayer(SDL_JoystickID id) const;
  void padButton(SDL_JoystickID id, Uint8 button, bool down);
  void padAxis(SDL_JoystickID id, Uint8 axis, Sint16 value);
  void padUpdate(int player, PadDirection direction);
  void deliverPadRepeats();

  // The window.
  void presentIfDue(std::int64_t nowUs, std::int64_t untilUs);
  void present();
  bool uploadPicture();
  bool ensureScaledTarget(int width, int height);
  void toggleFullScreen();
  void writeScreenshot();
  void updateRefreshPeriod();
  std::int64_t nextPresentDueUs() const;

  ProgramClock clock_;
  Platform* platform_ = nullptr;
  SdlAudio audio_{clock_};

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

  std::array<Pad, PadRepeat::players> pads_{};
  PadRepeat padRepeat_;
  std::vector<std::string> padKeys_;
};

}  // namespace qx::sdl
