// The window host: events, waits, presenting, controllers, sound, and the end of the program.
#include "hosts/sdl/sdl_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "hosts/sdl/end_signals.h"
#include "hosts/sdl/keymap.h"
#include "hosts/sdl/layout.h"
#include "hosts/sdl/quiet_stderr.h"
#include "hosts/sdl/screenshot.h"
#include "hosts/sdl/settings_paths.h"
#include "hosts/sdl/window_icon.h"
#include "hosts/sdl/window_system.h"
#include "platform/data_directory.h"
#include "platform/keyboard.h"
#include "platform/palette.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "platform/text_grid.h"

namespace qx::sdl {

namespace {

// A picture waiting longer than this is drawn even into a short wait.
constexpr std::int64_t longestQueuedUs = 100'000;
// The longest a key poll's idle time lasts without input.
constexpr std::int64_t longestIdleUs = 1'000'000;
// The longest any sleep lasts when an end signal cannot wake it: how soon it is seen.
constexpr int signalCheckMs = 40;
// The longest any sleep lasts otherwise.
constexpr int longestSleepMs = 1'000;
// How long a line stays in the window's title.
constexpr std::int64_t noticeUs = 4'000'000;
// A new window size is kept once it has held this long (not at each step of a drag).
constexpr std::int64_t windowSizeSettlesUs = 1'000'000;
// The focus away this long pauses the game.
constexpr std::int64_t focusAwayUs = 200'000;
// A window manager has made the window full screen by this time, or there is none.
constexpr std::int64_t fullScreenSettlesUs = 300'000;
// Sleeps shorter than this are timed precisely (events wait until after them).
constexpr std::int64_t preciseSleepUs = 2'000;
// The stick's dead zone, with a little hysteresis.
constexpr int stickOn = 16'000;
constexpr int stickOff = 12'000;

std::uint32_t argb(const Rgb& c) {
  return 0xFF000000u | (static_cast<std::uint32_t>(c.red) << 16) | (static_cast<std::uint32_t>(c.green) << 8) | c.blue;
}

// Whether the renderer is OpenGL done in software (Mesa's llvmpipe, softpipe, swrast).
bool drawsOnTheProcessor(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return false;
  if (SDL_strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return false;
  constexpr unsigned int glRenderer = 0x1F01;
  const auto* name = reinterpret_cast<const char*>(getString(glRenderer));
  if (name == nullptr) return false;
  return SDL_strstr(name, "llvmpipe") != nullptr || SDL_strstr(name, "softpipe") != nullptr ||
         SDL_strstr(name, "Software Rasterizer") != nullptr || SDL_strstr(name, "swrast") != nullptr;
}

}  // namespace

SdlHost::SdlHost(const Settings& settings) : settings_(settings) {
  keyRepeat_.setRate(settings_.keyRepeat);
  for (KeyRepeat& repeat : padRepeats_) repeat.setRate(settings_.keyRepeat);
}

SdlHost::~SdlHost() { close(); }

bool SdlHost::open(std::string& error) {
  // A window among others: the desktop's compositor stays on; the sound
  // server shows the game by its name.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_APP_NAME, windowTitle);
  // The host notes the end signals itself; its waits see them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const bool signalsWake = catchEndSignals([] {
    SDL_Event wake{};
    wake.type = SDL_USEREVENT;
    SDL_PushEvent(&wake);
  });
  sleepCapMs_ = signalsWake ? longestSleepMs : signalCheckMs;
  bool started = false;
  {
    QuietStandardError quiet;
    started = SDL_Init(SDL_INIT_VIDEO) == 0;
  }
  if (!started) {
    error = std::string("no display available (") + SDL_GetError() + ")";
    return false;
  }
  videoStarted_ = true;
  // Without a display SDL falls back to drawing off screen; that is no window
  // for a player (unless asked for by name).
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
      (asked == nullptr || SDL_strcmp(asked, driver) != 0)) {
    error = "no display available (is DISPLAY or WAYLAND_DISPLAY set?)";
    close();
    return false;
  }
  settings_.windowWidth = std::clamp(settings_.windowWidth, smallestWindowWidth, largestWindowSide);
  settings_.windowHeight = std::clamp(settings_.windowHeight, smallestWindowHeight, largestWindowSide);
  window_ = SDL_CreateWindow(windowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, settings_.windowWidth,
                             settings_.windowHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) {
    error = std::string("cannot open a window (") + SDL_GetError() + ")";
    close();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, smallestWindowWidth, smallestWindowHeight);
  setIcon();
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (renderer_ != nullptr && drawsOnTheProcessor(renderer_) && SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr) {
    // OpenGL emulated on the processor (no graphics driver, a virtual machine,
    // Xvfb) costs more than SDL's own drawing for the same picture.
    // The window's surface goes to X directly, not through that OpenGL again.
    SDL_DestroyRenderer(renderer_);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) {
    error = std::string("cannot draw in the window (") + SDL_GetError() + ")";
    close();
    return false;
  }
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) == 0) {
    targetsSupported_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  }
  picture_ =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, screenWidth, screenHeight);
  if (picture_ == nullptr) {
    error = std::string("cannot draw in the window (") + SDL_GetError() + ")";
    close();
    return false;
  }
  SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
  updateRefreshPeriod();

  std::string audioError;
  if (!audio_.open(audioError)) {
    std::fprintf(stderr, "quorvix: no audio device (%s); the game runs silently\n", audioError.c_str());
  }
  applySoundLevel();
  controllersStarted_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;

  if (settings_.fullscreen) {
    settings_.fullscreen = false;
    setFullScreen(true);
  }
  present();  // a black window at once
  return true;
}

void SdlHost::writeTonesTo(const std::string& path) {
  tones_ = std::fopen(path.c_str(), "w");
  if (tones_ == nullptr) std::fprintf(stderr, "quorvix: cannot write %s\n", path.c_str());
}

void SdlHost::writeStatsTo(const std::string& path) {
  stats_ = std::fopen(path.c_str(), "w");
  if (stats_ == nullptr) std::fprintf(stderr, "quorvix: cannot write %s\n", path.c_str());
}

void SdlHost::close() {
  reportScreenshots(true);
  if (window_ != nullptr && windowSizeNoted_) {
    windowSizeNoted_ = false;
    tell(WindowChange::windowSize);
  }
  if (tones_ != nullptr) {
    std::fclose(tones_);
    tones_ = nullptr;
  }
  if (stats_ != nullptr) {
    std::fprintf(stats_, "%lld %lld\n", static_cast<long long>(nowUs()), static_cast<long long>(presents_));
    std::fclose(stats_);
    stats_ = nullptr;
  }
  audio_.close();
  for (Pad& pad : pads_) {
    if (pad.controller != nullptr) SDL_GameControllerClose(pad.controller);
    pad = Pad{};
  }
  if (controllersStarted_) {
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    controllersStarted_ = false;
  }
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  if (picture_ != nullptr) SDL_DestroyTexture(picture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  scaled_ = nullptr;
  picture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  if (videoStarted_) {
    SDL_Quit();
    videoStarted_ = false;
  }
}

// ---- Time and waiting ----------------------------------------------------

void SdlHost::run(std::int64_t untilUs, bool idle) {
  const std::int64_t askedUs = untilUs;
  // A key poll's idle time lasts until input arrives: a waiting prompt sleeps.
  if (idle) untilUs = std::max(untilUs, nowUs() + longestIdleUs);
  bool inputArrived = false;
  for (;;) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) inputArrived |= handleEvent(event);
    endIfAsked();
    deliverRepeats();
    housekeeping();
    if (paused_) {
      // Program time stands still; only the window is drawn again when it needs it.
      if (needsRedraw_) present();
      if (SDL_WaitEventTimeout(&event, sleepLimitMs()) != 0) handleEvent(event);
      continue;
    }
    std::int64_t now = nowUs();
    presentIfDue(now, untilUs);
    now = nowUs();
    if (stats_ != nullptr && now >= nextStatsUs_) {
      std::fprintf(stats_, "%lld %lld\n", static_cast<long long>(now), static_cast<long long>(presents_));
      std::fflush(stats_);
      nextStatsUs_ = now + 250'000;
    }
    if (now >= untilUs) return;
    if (idle && inputArrived && now >= askedUs) return;

    std::int64_t wakeUs = untilUs;
    if (queueSize_ > 0 || needsRedraw_) wakeUs = std::min(wakeUs, std::max(now, nextPresentDueUs()));
    for (const KeyRepeat* repeat : {&keyRepeat_, &padRepeats_[0], &padRepeats_[1]}) {
      const std::int64_t due = repeat->nextDueUs();
      if (due >= 0) wakeUs = std::min(wakeUs, due);
    }
    if (wakeUs <= now) continue;

    if (wakeUs - now > preciseSleepUs) {
      // Sleep until an event or a millisecond before the wake time.
      const auto timeoutMs = static_cast<int>(std::min<std::int64_t>((wakeUs - now - 1'000) / 1'000, sleepLimitMs()));
      if (SDL_WaitEventTimeout(&event, std::max(1, timeoutMs)) != 0) inputArrived |= handleEvent(event);
    } else {
      sleepUntil(wakeUs);
    }
  }
}

int SdlHost::sleepLimitMs() const {
  std::int64_t limitUs = static_cast<std::int64_t>(sleepCapMs_) * 1'000;
  const std::int64_t realNow = clock_.realUs();
  auto until = [&](bool waiting, std::int64_t atUs) {
    if (waiting) limitUs = std::min(limitUs, std::max<std::int64_t>(0, atUs - realNow));
  };
  until(!notice_.empty(), noticeUntilRealUs_);
  until(windowSizeNoted_, windowSizeNotedRealUs_ + windowSizeSettlesUs);
  until(focusAway_, focusLostRealUs_ + focusAwayUs);
  until(fullScreenCheckRealUs_ >= 0, fullScreenCheckRealUs_);
  // Pictures being saved are told of soon after.
  if (!screenshots_.empty()) limitUs = std::min<std::int64_t>(limitUs, 50'000);
  return std::max(1, static_cast<int>((limitUs + 999) / 1'000));
}

void SdlHost::housekeeping() {
  if (!screenshots_.empty()) reportScreenshots(false);
  const std::int64_t realNow = clock_.realUs();
  if (!notice_.empty() && realNow >= noticeUntilRealUs_) {
    notice_.clear();
    updateTitle();
  }
  if (windowSizeNoted_ && realNow - windowSizeNotedRealUs_ >= windowSizeSettlesUs) {
    windowSizeNoted_ = false;
    tell(WindowChange::windowSize);
  }
  // A focus that comes back at once (the window system's own doing, as when
  // full screen is switched) is no reason to pause.
  if (focusAway_ && realNow - focusLostRealUs_ >= focusAwayUs) {
    focusAway_ = false;
    if (settings_.pauseWhenInactive) setPaused(true);
  }
  if (fullScreenCheckRealUs_ >= 0 && realNow >= fullScreenCheckRealUs_) {
    fullScreenCheckRealUs_ = -1;
    checkFullScreen();
  }
}

void SdlHost::sleepUntil(std::int64_t wakeUs) { std::this_thread::sleep_until(clock_.at(wakeUs)); }

void SdlHost::endIfAsked() {
  if (endStatus_ < 0 && endSignal() != 0) endStatus_ = signalEndBase + endSignal();
  if (endStatus_ >= 0) throw ProgramEnd{endStatus_};
}

void SdlHost::pumpInput() {
  drainEvents();
  endIfAsked();
  // The pause holds the program here until the next keystroke.
  if (paused_) run(nowUs(), false);
}

void SdlHost::drainEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handleEvent(event);
  deliverRepeats();
}

// ---- The pause, the title, the sound --------------------------------------------

void SdlHost::setPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) {
    clock_.pause();
    // Held keys start again with their next press.
    releaseAllKeys();
    // The picture stands still as it is now: the newest one shown.
    if (queueSize_ > 0) {
      displayed_ = queue_[(queueHead_ + queueSize_ - 1) % queueCapacity];
      queueSize_ = 0;
      uploaded_ = false;
    }
    needsRedraw_ = true;
  } else {
    clock_.resume();
  }
  applySoundLevel();
  updateTitle();
}

void SdlHost::updateTitle() {
  if (window_ == nullptr) return;
  std::string title = paused_ ? pausedWindowTitle : windowTitle;
  if (!notice_.empty()) title += " - " + notice_;
  SDL_SetWindowTitle(window_, title.c_str());
}

void SdlHost::notify(const std::string& line) {
  std::fprintf(stderr, "quorvix: %s\n", line.c_str());
  notice_ = line;
  noticeUntilRealUs_ = clock_.realUs() + noticeUs;
  updateTitle();
}

void SdlHost::applySoundLevel() {
  audio_.setGain(settings_.mute || paused_ ? 0.0f : volumeGain(settings_.volume), nowUs());
}

void SdlHost::toggleSound() {
  settings_.mute = !settings_.mute;
  applySoundLevel();
  tell(WindowChange::sound);
}

void SdlHost::tell(WindowChange change) {
  if (windowChanged_) windowChanged_(change, settings_);
}

void SdlHost::noteWindowSize() {
  if (window_ == nullptr || settings_.fullscreen) return;
  if ((SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) != 0) return;
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  if (width < smallestWindowWidth || height < smallestWindowHeight) return;
  if (width == settings_.windowWidth && height == settings_.windowHeight) return;
  settings_.windowWidth = width;
  settings_.windowHeight = height;
  windowSizeNoted_ = true;
  windowSizeNotedRealUs_ = clock_.realUs();
}

// ---- Input ----------------------------------------------------------------

void SdlHost::deliver(const std::string& key) {
  if (paused_) {
    // The keystroke that ends a pause is dropped, but F1 and F8 act.
    setPaused(false);
    if (!actsThroughPause(key)) return;
  }
  if (platform_ != nullptr) platform_->keyboard().press(key);
}

void SdlHost::press(KeyRepeat& repeat, const std::string& key) {
  if (paused_) {
    // Not held on: the pause's end is a press of its own.
    deliver(key);
    return;
  }
  repeatKeys_.clear();
  repeat.press(key, nowUs(), repeatKeys_);
  for (const std::string& k : repeatKeys_) deliver(k);
}

void SdlHost::deliverRepeats() {
  if (paused_) return;
  const std::int64_t now = nowUs();
  for (KeyRepeat* repeat : {&keyRepeat_, &padRepeats_[0], &padRepeats_[1]}) {
    if (repeat->nextDueUs() < 0 || repeat->nextDueUs() > now) continue;
    repeatKeys_.clear();
    repeat->due(now, repeatKeys_);
    for (const std::string& key : repeatKeys_) deliver(key);
  }
}

void SdlHost::releaseAllKeys() {
  keyRepeat_.releaseAll();
  heldKeys_.clear();
  for (KeyRepeat& repeat : padRepeats_) repeat.releaseAll();
}

bool SdlHost::handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // The close button: the window ends, wherever the game is.
      endStatus_ = 0;
      return true;
    case SDL_KEYDOWN: return handleKeyDown(event.key);
    case SDL_KEYUP: handleKeyUp(event.key); return false;
    case SDL_TEXTINPUT: return handleText(event.text.text);
    case SDL_WINDOWEVENT: return handleWindowEvent(event.window);
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
      scaled_ = nullptr;
      scaledWidth_ = scaledHeight_ = 0;
      uploaded_ = false;
      needsRedraw_ = true;
      return false;
    case SDL_CONTROLLERDEVICEADDED: padAdded(event.cdevice.which); return false;
    case SDL_CONTROLLERDEVICEREMOVED: padRemoved(event.cdevice.which); return false;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      padButton(event.cbutton.which, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
      return event.type == SDL_CONTROLLERBUTTONDOWN;
    case SDL_CONTROLLERAXISMOTION: padAxis(event.caxis.which, event.caxis.axis, event.caxis.value); return true;
    default: return false;
  }
}

bool SdlHost::handleWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
    case SDL_WINDOWEVENT_MOVED:
      updateRefreshPeriod();
      needsRedraw_ = true;
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      noteWindowSize();
      needsRedraw_ = true;
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // Keys held when the focus went are never seen going up.
      releaseAllKeys();
      focusAway_ = true;
      focusLostRealUs_ = clock_.realUs();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: focusAway_ = false; break;
    case SDL_WINDOWEVENT_MINIMIZED:
      releaseAllKeys();
      if (settings_.pauseWhenInactive) setPaused(true);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: needsRedraw_ = true; break;
    default: break;
  }
  return false;
}

bool SdlHost::handleKeyDown(const SDL_KeyboardEvent& key) {
  // The desktop's repeats are not the reference keyboard's: the held-key rule
  // makes them, and the text the desktop sends with its repeat is dropped.
  if (key.repeat != 0) {
    textAllowed_ = false;
    return false;
  }
  const KeyDown down = mapKeyDown(key.keysym.sym, key.keysym.scancode, key.keysym.mod);
  if (down.modifierOnly) return false;
  textAllowed_ = down.textAllowed;
  textKey_ = SDL_SCANCODE_UNKNOWN;
  switch (down.action) {
    case KeyAction::toggleFullScreen: toggleFullScreen(); return false;
    case KeyAction::screenshot: writeScreenshot(); return false;
    case KeyAction::toggleSound: toggleSound(); return false;
    case KeyAction::pause: setPaused(true); return true;
    case KeyAction::key:
      heldKeys_[key.keysym.scancode] = down.key;
      press(keyRepeat_, down.key);
      return true;
    case KeyAction::none:
      if (paused_) {
        setPaused(false);  // a character key ends the pause; its character is dropped
        textAllowed_ = false;
      } else {
        textKey_ = key.keysym.scancode;
      }
      return true;
  }
  return false;
}

void SdlHost::handleKeyUp(const SDL_KeyboardEvent& key) {
  const auto held = heldKeys_.find(key.keysym.scancode);
  if (held == heldKeys_.end()) return;
  keyRepeat_.release(held->second);
  heldKeys_.erase(held);
}

bool SdlHost::handleText(const char* text) {
  if (!textAllowed_) return false;
  const std::vector<std::string> keystrokes = mapTextInput(text);
  if (keystrokes.size() == 1 && textKey_ != SDL_SCANCODE_UNKNOWN) {
    // One character of one key: held, it repeats.
    heldKeys_[textKey_] = keystrokes[0];
    press(keyRepeat_, keystrokes[0]);
  } else {
    for (const std::string& key : keystrokes) deliver(key);
  }
  textKey_ = SDL_SCANCODE_UNKNOWN;
  return true;
}

// ---- Controllers ------------------------------------------------------------

void SdlHost::padAdded(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  if (padPlayer(id) != 0) return;
  for (Pad& pad : pads_) {
    if (pad.controller != nullptr) continue;
    pad.controller = SDL_GameControllerOpen(deviceIndex);
    if (pad.controller == nullptr) return;
    pad.id = id;
    return;
  }
}

void SdlHost::padRemoved(SDL_JoystickID id) {
  const int player = padPlayer(id);
  if (player == 0) return;
  Pad& pad = pads_[static_cast<std::size_t>(player - 1)];
  SDL_GameControllerClose(pad.controller);
  pad = Pad{};
  padRepeats_[static_cast<std::size_t>(player - 1)].releaseAll();
  // A controller that was waiting for a free place takes it.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) padAdded(i);
}

int SdlHost::padPlayer(SDL_JoystickID id) const {
  for (std::size_t i = 0; i < pads_.size(); ++i) {
    if (pads_[i].controller != nullptr && pads_[i].id == id) return static_cast<int>(i) + 1;
  }
  return 0;
}

void SdlHost::padButton(SDL_JoystickID id, Uint8 button, bool down) {
  const int player = padPlayer(id);
  if (player == 0) return;
  Pad& pad = pads_[static_cast<std::size_t>(player - 1)];
  PaddleMove direction;
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: direction = PaddleMove::left; break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: direction = PaddleMove::right; break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: direction = PaddleMove::up; break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: direction = PaddleMove::down; break;
    case SDL_CONTROLLER_BUTTON_START:
      if (down) deliver(std::string(1, keys::escape));
      return;
    default: return;
  }
  pad.dpad[static_cast<std::size_t>(direction)] = down;
  padUpdate(player, direction);
}

void SdlHost::padAxis(SDL_JoystickID id, Uint8 axis, Sint16 value) {
  const int player = padPlayer(id);
  if (player == 0) return;
  Pad& pad = pads_[static_cast<std::size_t>(player - 1)];
  PaddleMove negative;
  PaddleMove positive;
  if (axis == SDL_CONTROLLER_AXIS_LEFTX) {
    negative = PaddleMove::left;
    positive = PaddleMove::right;
  } else if (axis == SDL_CONTROLLER_AXIS_LEFTY) {
    negative = PaddleMove::up;
    positive = PaddleMove::down;
  } else {
    return;
  }
  auto set = [&](PaddleMove direction, bool beyond, bool within) {
    bool& held = pad.stick[static_cast<std::size_t>(direction)];
    const bool was = held;
    if (!held && beyond) held = true;
    if (held && within) held = false;
    if (held != was) padUpdate(player, direction);
  };
  set(negative, value<-stickOn, value> - stickOff);
  set(positive, value > stickOn, value < stickOff);
}

void SdlHost::padUpdate(int player, PaddleMove direction) {
  Pad& pad = pads_[static_cast<std::size_t>(player - 1)];
  const auto d = static_cast<std::size_t>(direction);
  const bool held = pad.dpad[d] || pad.stick[d];
  if (held == pad.held[d]) return;
  pad.held[d] = held;
  KeyRepeat& repeat = padRepeats_[static_cast<std::size_t>(player - 1)];
  if (held) {
    press(repeat, paddleMoveKey(player, direction));
  } else {
    repeat.release(paddleMoveKey(player, direction));
  }
}

// ---- Picture ----------------------------------------------------------------

void SdlHost::showPicture(const GraphicsScreen& screen) {
  const Pixels& pixels = screen.pixels();
  const Pixels& newest = queueSize_ > 0 ? queue_[(queueHead_ + queueSize_ - 1) % queueCapacity] : displayed_;
  if (pixels == newest) return;
  if (queueSize_ == 0) queuedSinceUs_ = nowUs();
  if (queueSize_ < queueCapacity) {
    queue_[(queueHead_ + queueSize_) % queueCapacity] = pixels;
    ++queueSize_;
  } else {
    queue_[(queueHead_ + queueSize_ - 1) % queueCapacity] = pixels;
  }
}

std::int64_t SdlHost::nextPresentDueUs() const { return lastPresentUs_ + refreshPeriodUs_ - 500; }

void SdlHost::presentIfDue(std::int64_t nowUs, std::int64_t untilUs) {
  if (queueSize_ == 0 && !needsRedraw_) return;
  if (nowUs < nextPresentDueUs()) return;
  // Draw only when the wait leaves room for it, unless a picture has waited long.
  const std::int64_t cost = std::max(presentCostUs_, vsync_ ? refreshPeriodUs_ : 0) + 500;
  const bool starving = queueSize_ > 0 && nowUs - queuedSinceUs_ > longestQueuedUs;
  if (untilUs - nowUs < cost && !starving && !paused_) return;
  if (queueSize_ > 0) {
    displayed_ = queue_[queueHead_];
    queueHead_ = (queueHead_ + 1) % queueCapacity;
    --queueSize_;
    queuedSinceUs_ = nowUs;
    uploaded_ = false;
  }
  present();
  const std::int64_t after = this->nowUs();
  presentCostUs_ = (presentCostUs_ * 7 + (after - nowUs)) / 8;
  lastPresentUs_ = nowUs;
}

bool SdlHost::uploadPicture() {
  if (uploaded_) return true;
  void* texels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(picture_, nullptr, &texels, &pitch) != 0) return false;
  const std::uint32_t colours[4] = {argb(palette[0]), argb(palette[1]), argb(palette[2]), argb(palette[3])};
  for (int y = 0; y < screenHeight; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(texels) + y * pitch);
    const std::uint8_t* source = displayed_.data() + y * screenWidth;
    for (int x = 0; x < screenWidth; ++x) row[x] = colours[source[x] & 3];
  }
  SDL_UnlockTexture(picture_);
  uploaded_ = true;
  return true;
}

bool SdlHost::ensureScaledTarget(int width, int height) {
  if (!targetsSupported_) return false;
  if (scaled_ != nullptr && scaledWidth_ == width && scaledHeight_ == height) return true;
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (scaled_ == nullptr) {
    targetsSupported_ = false;
    return false;
  }
  SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
  scaledWidth_ = width;
  scaledHeight_ = height;
  return true;
}

void SdlHost::present() {
  if (renderer_ == nullptr) return;
  needsRedraw_ = false;
  if ((SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0) return;
  uploadPicture();
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const Box box = pictureBox(width, height);
  const Factors factors = wholeFactors(box, screenWidth, screenHeight);
  const int sharpWidth = factors.x * screenWidth;
  const int sharpHeight = factors.y * screenHeight;
  SDL_Rect target{box.x, box.y, box.w, box.h};
  if (settings_.scaling == Scaling::integer) {
    // Whole factors only, centred, black around.
    target = {(width - sharpWidth) / 2, (height - sharpHeight) / 2, sharpWidth, sharpHeight};
  }
  // Sharp pixels: enlarge by whole factors, then smooth only the last fraction.
  const bool exact = sharpWidth == target.w && sharpHeight == target.h;
  const bool twoSteps = !exact && ensureScaledTarget(sharpWidth, sharpHeight);
  if (twoSteps) {
    SDL_SetRenderTarget(renderer_, scaled_);
    SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, twoSteps ? scaled_ : picture_, nullptr, &target);
  SDL_RenderPresent(renderer_);
  ++presents_;
}

void SdlHost::updateRefreshPeriod() {
  if (window_ == nullptr) return;
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  int rate = 60;
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate >= 24 &&
      mode.refresh_rate <= 360) {
    rate = mode.refresh_rate;
  }
  refreshPeriodUs_ = 1'000'000 / rate;
}

void SdlHost::setFullScreen(bool full) {
  if (window_ == nullptr || full == settings_.fullscreen) return;
  if (full) {
    SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    fullScreenCheckRealUs_ = clock_.realUs() + fullScreenSettlesUs;
  } else {
    fullScreenCheckRealUs_ = -1;
    if (fakeFullScreen_) {
      SDL_SetWindowBordered(window_, SDL_TRUE);
      fakeFullScreen_ = false;
    } else {
      SDL_SetWindowFullscreen(window_, 0);
    }
    // Back to the size it had (without a window manager SDL would keep
    // believing in the full screen's size).
    if (windowedWidth_ > 0 && windowedHeight_ > 0) {
      SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
      SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
  }
  settings_.fullscreen = full;
  windowSizeNoted_ = false;
  needsRedraw_ = true;
}

void SdlHost::checkFullScreen() {
  if (!settings_.fullscreen || fakeFullScreen_) return;
  // Without a window manager nobody makes the window as large as the screen
  // (SDL believes it is): then full screen is a window without a border that
  // covers the screen.
  int width = 0;
  int height = 0;
  SDL_Rect bounds{};
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
  if (!systemWindowSize(window_, width, height) || SDL_GetDisplayBounds(display, &bounds) != 0) return;
  if (width >= bounds.w && height >= bounds.h) return;
  SDL_SetWindowFullscreen(window_, 0);
  SDL_SetWindowBordered(window_, SDL_FALSE);
  SDL_SetWindowPosition(window_, bounds.x, bounds.y);
  SDL_SetWindowSize(window_, bounds.w, bounds.h);
  fakeFullScreen_ = true;
  needsRedraw_ = true;
}

void SdlHost::toggleFullScreen() {
  setFullScreen(!settings_.fullscreen);
  tell(WindowChange::fullscreen);
}

void SdlHost::setIcon() {
  WindowIcon icon = windowIcon();
  if (icon.rgba.empty()) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.rgba.data(), icon.width, icon.height, 32,
                                                            icon.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window_, surface);
  SDL_FreeSurface(surface);
}

void SdlHost::writeScreenshot() {
  const std::string folder =
      settings_.screenshotFolder.empty() ? picturesFolder() : expandHome(settings_.screenshotFolder);
  screenshots_.push_back(
      std::async(std::launch::async, [folder, pixels = displayed_, aspect = settings_.screenshotAspect] {
        return saveScreenshot(folder, pixels, aspect);
      }));
}

void SdlHost::reportScreenshots(bool waitForAll) {
  for (auto it = screenshots_.begin(); it != screenshots_.end();) {
    if (!waitForAll && it->wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      ++it;
      continue;
    }
    const SavedPicture saved = it->get();
    if (saved.saved) {
      notify("picture saved as " + saved.path);
    } else {
      notify("cannot save the picture " + saved.path + " (" + saved.error + ")");
    }
    it = screenshots_.erase(it);
  }
}

// ---- Sound, clock, data -------------------------------------------------------

void SdlHost::startTone(int frequencyHz, float, std::int64_t startUs, std::int64_t durationUs) {
  audio_.startTone(frequencyHz, startUs, durationUs);
  if (tones_ != nullptr) {
    std::fprintf(tones_, "%lld %d %lld\n", static_cast<long long>(startUs), frequencyHz,
                 static_cast<long long>(durationUs));
    std::fflush(tones_);
  }
}

TimeOfDay SdlHost::timeOfDay() {
  // Seconds rounded to the nearest whole second.
  const auto now = std::chrono::system_clock::now() + std::chrono::milliseconds(500);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  return {local.tm_hour, local.tm_min, local.tm_sec};
}

// Running from the build tree: its data; otherwise the installed data.
std::string SdlHost::dataDirectory() { return dataDirectory_.empty() ? defaultDataDirectory() : dataDirectory_; }

void SdlHost::showErrorLine(const std::string& errorLine) {
  if (errorLine.empty() || platform_ == nullptr) return;
  // The platform writes its own error stops on the screen; a line it did not
  // write (an internal error) is written the same way here.
  std::string shown;
  const std::string grid = textGridUtf8(displayed_);
  for (const char c : grid) {
    if (c != '\n') shown += c;
  }
  if (shown.find(errorLine) != std::string::npos) return;
  GraphicsScreen& screen = platform_->screen();
  screen.print(errorLine, true);
  displayed_ = screen.pixels();
  uploaded_ = false;
}

void SdlHost::programEnds(int status, const std::string& errorLine) {
  if (status == 0 || window_ == nullptr || endStatus_ >= 0) return;
  // The error message stays in the window, as on the reference machine,
  // until a key, a controller button or the close button.
  if (queueSize_ > 0) {
    displayed_ = queue_[(queueHead_ + queueSize_ - 1) % queueCapacity];
    queueSize_ = 0;
    uploaded_ = false;
  }
  setPaused(false);
  showErrorLine(errorLine);
  present();
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  for (;;) {
    if (endSignal() != 0) return;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, sleepLimitMs()) == 0) {
      if (!screenshots_.empty()) reportScreenshots(false);
      if (!notice_.empty() && clock_.realUs() >= noticeUntilRealUs_) {
        notice_.clear();
        updateTitle();
      }
      if (needsRedraw_) present();
      continue;
    }
    switch (event.type) {
      case SDL_QUIT:
      case SDL_CONTROLLERBUTTONDOWN: return;
      case SDL_KEYDOWN: {
        if (event.key.repeat != 0) break;
        const KeyDown down = mapKeyDown(event.key.keysym.sym, event.key.keysym.scancode, event.key.keysym.mod);
        if (down.modifierOnly || down.action == KeyAction::toggleSound) break;
        if (down.action == KeyAction::toggleFullScreen) {
          toggleFullScreen();
          break;
        }
        if (down.action == KeyAction::screenshot) {
          writeScreenshot();
          break;
        }
        return;
      }
      case SDL_WINDOWEVENT: needsRedraw_ = true; break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET: handleEvent(event); break;
      default: break;
    }
    if (needsRedraw_) present();
  }
}

}  // namespace qx::sdl
