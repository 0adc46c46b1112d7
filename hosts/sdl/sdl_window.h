// The window of the window host: the picture queue, presenting, scaling, full screen and F12's picture.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/sdl/layout.h"
#include "hosts/sdl/picture_scaler.h"
#include "hosts/sdl/pointer_rule.h"
#include "hosts/sdl/program_clock.h"
#include "hosts/sdl/screenshot.h"
#include "hosts/sdl/settings.h"
#include "hosts/sdl/window_notices.h"
#include "platform/screen.h"

namespace qx::sdl {

inline constexpr const char* windowTitle = "Quorvix";
// How long a notice stays on the picture unless told otherwise.
inline constexpr std::int64_t noticeShownUs = 4'000'000;

// showPicture only copies: the window is drawn from the host's waits, at most
// once per display refresh and only when the wait leaves room for it, so
// presenting never holds the game back. Pictures shown in quick succession
// are queued (up to three) so that each one, a lit flash too, is on the
// display for at least one refresh.
class SdlWindow {
 public:
  // The window keeps settings up to date: full screen, the window's normal size and whether it is maximised.
  SdlWindow(const ProgramClock& clock, Settings& settings) : clock_(clock), settings_(settings) {}
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;
  ~SdlWindow() { close(); }

  // Open the window and its renderer (SDL's video already started), full
  // screen when the settings say so, and show it black. False, with the reason, when it cannot.
  bool open(std::string& error);
  // Close the window; also done by the destructor. Pictures still being saved are waited for.
  void close();
  bool isOpen() const { return window_ != nullptr; }

  void setTitle(const std::string& title);

  // ---- Notices: the host's own words, drawn over the picture the window shows
  // (in a window and in full screen), never into the game's screen, so F12's
  // pictures and the runner's shots are without them.
  //
  // A short line at the picture's foot (or where place says) for durationUs of
  // real time (0: until the next notice or clearNotice). A new notice replaces
  // the one shown.
  void showNotice(const std::string& text, std::int64_t durationUs = noticeShownUs,
                  NoticePlace place = NoticePlace::bottom);
  void clearNotice();
  // The picture dimmed, with text in its middle ("Paused: press a key to go
  // on"), until clearPausedMessage or another message.
  void showPausedMessage(const std::string& text);
  void clearPausedMessage();
  // A line at the picture's top left in full screen only, where there is no
  // title (a replay's line); empty for none.
  void setFullScreenLine(const std::string& line);

  // The picture to show next (nothing when it is the newest already).
  void showPicture(const Pixels& pixels);
  // The newest picture handed to the window: the one it shows, or will.
  const Pixels& newestPicture() const {
    return queueSize_ > 0 ? queue_[(queueHead_ + queueSize_ - 1) % queueCapacity] : displayed_;
  }
  // Draw the next picture if a refresh is due and the wait to untilUs leaves
  // room for it (always when held: the game stands still).
  void presentIfDue(std::int64_t nowUs, std::int64_t untilUs, bool held);
  // When the window wants drawing next in a wait that ends at untilUs, or -1
  // when nothing waits to be drawn or there is no room for it before then.
  std::int64_t nextPresentUs(std::int64_t nowUs, std::int64_t untilUs) const;
  // Draw the window again if it needs it (shown anew, resized, its renderer reset).
  void redrawIfNeeded();
  // The window is to be drawn again at the next chance.
  void needsRedraw() { needsRedraw_ = true; }
  // The picture stands still as it is now: the newest one shown, drawn at once.
  void freeze();
  // How many times the window was drawn, and the renderer ("software" or "accelerated"), for the benchmark.
  std::int64_t presents() const { return presents_; }
  const char* rendererKind() const { return software_ ? "software" : "accelerated"; }

  // The window's own events: drawn again, the display's refresh rate, a new size.
  void windowEvent(const SDL_WindowEvent& event);
  // The mouse moved over the window: its pointer shows for a while (PointerRule).
  void pointerMoved();
  // A watched replay's seek bar over the picture (WindowNotices::setSeekBar).
  void showSeekBar(bool shown, double at, const std::vector<double>& marks);
  // Where a point of the window (its own coordinates) falls on the seek bar, as a share of its width from 0 to 1;
  // -1 when off it (held: the pointer pressed on it and still down, anywhere).
  double seekBarShare(int x, int y, bool held) const;
  // The renderer lost its textures: they are made again.
  void renderReset();
  bool minimised() const;
  // Whether another program destroyed the window (asking the window system when check is true).
  bool destroyed(bool check) const;

  void setFullScreen(bool full);
  void toggleFullScreen() { setFullScreen(!settings_.fullscreen); }
  // What waits for real time: a notice's end, full screen without a window manager.
  void housekeeping(std::int64_t realNowUs);
  // A new window size (in settings) that has held for a moment by realNowUs:
  // true once for each. At the window's end, any new size counts.
  bool sizeSettled(std::int64_t realNowUs);
  bool sizeSettledAtEnd();
  // The real time of the next housekeeping or settled size, or -1.
  std::int64_t nextRealDueUs() const;

  // F12: the picture shown is saved in the background (a large PNG takes a
  // while), one after another; false when too many wait already (it is not saved).
  bool saveShot();
  bool savingShots() const { return shots_.busy(); }
  // The pictures saved (or not) since last asked; all of them, waiting, when asked.
  std::vector<SavedPicture> savedShots(bool waitForAll);

  // For an error stop: the newest picture, with the error line written on
  // the screen (when there is one) if it is not there yet (an internal error's), drawn at once.
  void showErrorStop(const std::string& errorLine, GraphicsScreen* screen);

 private:
  void present();
  // The pointer shown or hidden as PointerRule says now.
  void showPointer();
  bool uploadPicture();
  bool ensureScaledTarget(int width, int height);
  // With the software renderer: the picture in its box made by the host (PictureScaler), its
  // changed rows in boxed_; false when that cannot be had.
  bool boxUpToDate(const SDL_Rect& target, Factors factors);
  void checkFullScreen();
  void noteWindowSize();
  // A window size made no larger than the screen's usable area less the window's frame.
  void fitUsableArea(int& width, int& height) const;
  void setIcon();
  // The window system's smallest size for the window (its hints can be lost when the window is made anew).
  void setMinimumSize();
  void updateRefreshPeriod();
  std::int64_t nextPresentDueUs() const;
  // How much of a wait a present needs.
  std::int64_t presentRoomUs() const;

  const ProgramClock& clock_;
  Settings& settings_;

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;  // 320 x 200, the colours of the shown picture
  SDL_Texture* scaled_ = nullptr;   // the picture enlarged by whole factors
  SDL_Texture* boxed_ = nullptr;    // the picture in its box, made by scaler_ (software renderer)
  PictureScaler scaler_;
  // The colour of each shown pixel value, in the palette the settings chose.
  std::array<std::uint32_t, 256> colours_{};
  Factors boxedFactors_;
  int windowedWidth_ = 0;
  int windowedHeight_ = 0;
  int scaledWidth_ = 0;
  int scaledHeight_ = 0;
  bool targetsSupported_ = false;
  bool vsync_ = false;
  bool software_ = false;

  static constexpr std::size_t queueCapacity = 3;
  std::array<Pixels, queueCapacity> queue_{};
  std::size_t queueHead_ = 0;
  std::size_t queueSize_ = 0;
  std::int64_t queuedSinceUs_ = 0;
  Pixels displayed_{};
  bool uploaded_ = false;
  bool needsRedraw_ = true;
  WindowNotices notices_;
  // Where the picture was drawn last, in the renderer's pixels.
  Box drawnBox_;
  PointerRule pointer_;
  bool pointerShown_ = true;
  std::int64_t refreshPeriodUs_ = 16'667;
  std::int64_t lastPresentUs_ = -1'000'000;
  std::int64_t presentCostUs_ = 1'000;
  std::int64_t presents_ = 0;

  ScreenshotSaver shots_;
  // A window size not told yet: told once it has held for a moment.
  bool windowSizeNoted_ = false;
  std::int64_t windowSizeNotedRealUs_ = 0;
  // Full screen by a window without a border that covers the screen (when
  // no window manager makes the window as large as the screen).
  bool fakeFullScreen_ = false;
  // Back from full screen: the window's size and state are taken once they have settled, at this real time.
  std::int64_t sizesSettleRealUs_ = -1;
  std::int64_t fullScreenCheckRealUs_ = -1;
};

}  // namespace qx::sdl
