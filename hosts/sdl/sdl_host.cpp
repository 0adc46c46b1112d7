// The window host: events, waits, presenting, controllers, sound, and the end of the program.
#include "hosts/sdl/sdl_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "hosts/sdl/keymap.h"
#include "hosts/sdl/layout.h"
#include "hosts/sdl/quiet_stderr.h"
#include "hosts/sdl/screenshot.h"
#include "platform/data_directory.h"
#include "platform/keyboard.h"
#include "platform/palette.h"
#include "platform/platform.h"
#include "platform/png/screen_png.h"

namespace qx::sdl {

namespace {

// A picture waiting longer than this is drawn even into a short wait.
constexpr std::int64_t longestQueuedUs = 100'000;
// The longest a key poll's idle time lasts without input.
constexpr std::int64_t longestIdleUs = 1'000'000;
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

SdlHost::SdlHost() = default;

SdlHost::~SdlHost() { close(); }

bool SdlHost::open(std::string& error) {
  // A window among others: the desktop's compositor stays on; the sound
  // server shows the game by its name.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_APP_NAME, windowTitle);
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
  window_ = SDL_CreateWindow(windowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowWidth, windowHeight,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) {
    error = std::string("cannot open a window (") + SDL_GetError() + ")";
    close();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, screenWidth, screenHeight * 6 / 5);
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
  controllersStarted_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;

  present();  // a black window at once
  return true;
}

void SdlHost::writeStatsTo(const std::string& path) {
  stats_ = std::fopen(path.c_str(), "w");
  if (stats_ == nullptr) std::fprintf(stderr, "quorvix: cannot write %s\n", path.c_str());
}

void SdlHost::close() {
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
    deliverPadRepeats();
    std::int64_t now = nowUs();
    presentIfDue(now, untilUs);
    now = nowUs();
    if (stats_ != nullptr && now >= nextStatsUs_) {
      std::fprintf(stats_, "%lld %lld\n", static_cast<long long>(now), static_cast<long long>(presents_));
      std::fflush(stats_);
      nextStatsUs_ = now + 250'000;
    }
    if (!paused_) {
      if (now >= untilUs) return;
      if (idle && inputArrived && now >= askedUs) return;
    }

    std::int64_t wakeUs = paused_ ? now + 1'000'000 : untilUs;
    if (queueSize_ > 0 || needsRedraw_) wakeUs = std::min(wakeUs, std::max(now, nextPresentDueUs()));
    const std::int64_t padDue = padRepeat_.nextDueUs();
    if (padDue >= 0) wakeUs = std::min(wakeUs, padDue);
    if (wakeUs <= now) continue;

    if (wakeUs - now > preciseSleepUs) {
      // Sleep until an event or a millisecond before the wake time.
      const auto timeoutMs = static_cast<int>((wakeUs - now - 1'000) / 1'000);
      if (SDL_WaitEventTimeout(&event, std::max(1, timeoutMs)) != 0) inputArrived |= handleEvent(event);
    } else {
      sleepUntil(wakeUs);
    }
  }
}

void SdlHost::sleepUntil(std::int64_t wakeUs) { std::this_thread::sleep_until(clock_.at(wakeUs)); }

void SdlHost::pumpInput() {
  drainEvents();
  // The Pause key suspends the program until the next keystroke.
  if (paused_) run(nowUs(), false);
}

void SdlHost::drainEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handleEvent(event);
  deliverPadRepeats();
}

// ---- Input ----------------------------------------------------------------

void SdlHost::deliver(const std::string& key) {
  if (paused_) {
    paused_ = false;  // the keystroke that ends the pause is dropped
    return;
  }
  if (platform_ != nullptr) platform_->keyboard().press(key);
}

bool SdlHost::handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // The close button acts as F8 (and ends a pause with it).
      paused_ = false;
      deliver(scanKey(keys::f8Scan));
      return true;
    case SDL_KEYDOWN: return handleKeyDown(event.key);
    case SDL_TEXTINPUT: return handleText(event.text.text);
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        case SDL_WINDOWEVENT_MOVED:
          updateRefreshPeriod();
          needsRedraw_ = true;
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: needsRedraw_ = true; break;
        default: break;
      }
      return false;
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

bool SdlHost::handleKeyDown(const SDL_KeyboardEvent& key) {
  const KeyDown down = mapKeyDown(key.keysym.sym, key.keysym.scancode, key.keysym.mod);
  if (down.modifierOnly) return false;
  textAllowed_ = down.textAllowed;
  switch (down.action) {
    case KeyAction::toggleFullScreen:
      if (key.repeat == 0) toggleFullScreen();
      return false;
    case KeyAction::screenshot:
      if (key.repeat == 0) writeScreenshot();
      return false;
    case KeyAction::pause:
      if (key.repeat == 0) paused_ = true;
      return true;
    case KeyAction::key: deliver(down.key); return true;
    case KeyAction::none:
      if (paused_) {
        paused_ = false;  // a character key ends the pause; its character is dropped
        textAllowed_ = false;
      }
      return true;
  }
  return false;
}

bool SdlHost::handleText(const char* text) {
  if (!textAllowed_) return false;
  for (const std::string& key : mapTextInput(text)) deliver(key);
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
  padRepeat_.releaseAll(player);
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
  PadDirection direction;
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: direction = PadDirection::left; break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: direction = PadDirection::right; break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: direction = PadDirection::up; break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: direction = PadDirection::down; break;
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
  PadDirection negative;
  PadDirection positive;
  if (axis == SDL_CONTROLLER_AXIS_LEFTX) {
    negative = PadDirection::left;
    positive = PadDirection::right;
  } else if (axis == SDL_CONTROLLER_AXIS_LEFTY) {
    negative = PadDirection::up;
    positive = PadDirection::down;
  } else {
    return;
  }
  auto set = [&](PadDirection direction, bool beyond, bool within) {
    bool& held = pad.stick[static_cast<std::size_t>(direction)];
    if (!held && beyond) held = true;
    if (held && within) held = false;
    padUpdate(player, direction);
  };
  set(negative, value<-stickOn, value> - stickOff);
  set(positive, value > stickOn, value < stickOff);
}

void SdlHost::padUpdate(int player, PadDirection direction) {
  const Pad& pad = pads_[static_cast<std::size_t>(player - 1)];
  const auto d = static_cast<std::size_t>(direction);
  padKeys_.clear();
  padRepeat_.set(player, direction, pad.dpad[d] || pad.stick[d], nowUs(), padKeys_);
  for (const std::string& key : padKeys_) deliver(key);
}

void SdlHost::deliverPadRepeats() {
  if (padRepeat_.nextDueUs() < 0) return;
  padKeys_.clear();
  padRepeat_.due(nowUs(), padKeys_);
  for (const std::string& key : padKeys_) deliver(key);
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
  const SDL_Rect target{box.x, box.y, box.w, box.h};
  const Factors factors = wholeFactors(box, screenWidth, screenHeight);
  const int sharpWidth = factors.x * screenWidth;
  const int sharpHeight = factors.y * screenHeight;
  // Sharp pixels: enlarge by whole factors, then smooth only the last fraction.
  const bool exact = sharpWidth == box.w && sharpHeight == box.h;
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

void SdlHost::toggleFullScreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  if (!full) {
    SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(window_, 0);
    // Back to the size it had (without a window manager SDL would keep
    // believing in the full screen's size).
    if (windowedWidth_ > 0 && windowedHeight_ > 0) SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
  }
  needsRedraw_ = true;
}

void SdlHost::writeScreenshot() {
  const std::string path = freeScreenshotName();
  if (!writeScreenPng(path, displayed_)) std::fprintf(stderr, "quorvix: cannot write %s\n", path.c_str());
}

// ---- Sound, clock, data -------------------------------------------------------

void SdlHost::startTone(int frequencyHz, float, std::int64_t startUs, std::int64_t durationUs) {
  audio_.startTone(frequencyHz, startUs, durationUs);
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
std::string SdlHost::dataDirectory() { return defaultDataDirectory(); }

void SdlHost::programEnds(int status, const std::string&) {
  if (status == 0 || window_ == nullptr) return;
  // The error message stays in the window, as on the reference machine,
  // until a key, a controller button or the close button.
  if (queueSize_ > 0) {
    displayed_ = queue_[(queueHead_ + queueSize_ - 1) % queueCapacity];
    queueSize_ = 0;
    uploaded_ = false;
  }
  paused_ = false;
  present();
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  for (;;) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, 100) == 0) {
      if (needsRedraw_) present();
      continue;
    }
    switch (event.type) {
      case SDL_QUIT:
      case SDL_CONTROLLERBUTTONDOWN: return;
      case SDL_KEYDOWN: {
        const KeyDown down = mapKeyDown(event.key.keysym.sym, event.key.keysym.scancode, event.key.keysym.mod);
        if (down.modifierOnly) break;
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
