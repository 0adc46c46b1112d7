// The window: the picture queue, presenting with sharp pixels into the 4:3 box, the notices, F12 and the error stop.
#include "hosts/sdl/sdl_window.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "hosts/sdl/layout.h"
#include "hosts/sdl/settings_paths.h"
#include "hosts/sdl/window_system.h"
#include "platform/services/shown_colours.h"
#include "platform/text_grid.h"

namespace qx::sdl {

namespace {

// A picture waiting longer than this is drawn even into a short wait.
constexpr std::int64_t longestQueuedUs = 100'000;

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

bool SdlWindow::open(std::string& error) {
  const std::array<Rgb, 256> shown = shownColours(settings_.palette == ShownPalette::distinct);
  for (std::size_t value = 0; value < shown.size(); ++value) colours_[value] = argb(shown[value]);
  scaler_.setColours(shown);
  settings_.windowWidth = std::clamp(settings_.windowWidth, smallestWindowWidth, largestWindowSide);
  settings_.windowHeight = std::clamp(settings_.windowHeight, smallestWindowHeight, largestWindowSide);
  // Never larger than the screen's usable area (the frame is known once the window is there).
  fitUsableArea(settings_.windowWidth, settings_.windowHeight);
  window_ = SDL_CreateWindow(windowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, settings_.windowWidth,
                             settings_.windowHeight,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                 (settings_.maximised && !settings_.fullscreen ? SDL_WINDOW_MAXIMIZED : 0));
  if (window_ == nullptr) {
    error = std::string("cannot open a window (") + SDL_GetError() + ")";
    close();
    return false;
  }
  setIcon();
  pointer_.moved(clock_.realUs());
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
    software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  }
  picture_ =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, screenWidth, screenHeight);
  if (picture_ == nullptr) {
    error = std::string("cannot draw in the window (") + SDL_GetError() + ")";
    close();
    return false;
  }
  SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
  // Once the renderer is made (which may have made the window anew), and again after each switch of full screen.
  setMinimumSize();
  watchForDestroyedWindow(window_);
  updateRefreshPeriod();
  if (settings_.fullscreen) {
    settings_.fullscreen = false;
    setFullScreen(true);
  }
  present();  // a black window at once
  return true;
}

void SdlWindow::close() {
  if (boxed_ != nullptr) SDL_DestroyTexture(boxed_);
  boxed_ = nullptr;
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  if (picture_ != nullptr) SDL_DestroyTexture(picture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) destroyWindow(window_);
  scaled_ = nullptr;
  picture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
}

void SdlWindow::setTitle(const std::string& title) {
  if (window_ != nullptr) SDL_SetWindowTitle(window_, title.c_str());
}

// ---- The picture queue and presenting ------------------------------------------

void SdlWindow::showPicture(const Pixels& pixels) {
  if (pixels == newestPicture()) return;
  if (queueSize_ == 0) queuedSinceUs_ = clock_.nowUs();
  if (queueSize_ < queueCapacity) {
    queue_[(queueHead_ + queueSize_) % queueCapacity] = pixels;
    ++queueSize_;
  } else {
    queue_[(queueHead_ + queueSize_ - 1) % queueCapacity] = pixels;
  }
}

std::int64_t SdlWindow::nextPresentDueUs() const { return lastPresentUs_ + refreshPeriodUs_ - 500; }

std::int64_t SdlWindow::presentRoomUs() const { return std::max(presentCostUs_, vsync_ ? refreshPeriodUs_ : 0) + 500; }

std::int64_t SdlWindow::nextPresentUs(std::int64_t nowUs, std::int64_t untilUs) const {
  if (queueSize_ == 0 && !needsRedraw_) return -1;
  const std::int64_t at = std::max(nowUs, nextPresentDueUs());
  if (untilUs - at >= presentRoomUs()) return at;
  // No room in this wait: at the next one, unless the picture will have waited too long before its end.
  const std::int64_t starvingUs = queuedSinceUs_ + longestQueuedUs + 1;
  if (queueSize_ > 0 && starvingUs < untilUs) return std::max(at, starvingUs);
  return -1;
}

void SdlWindow::presentIfDue(std::int64_t nowUs, std::int64_t untilUs, bool held) {
  if (queueSize_ == 0 && !needsRedraw_) return;
  if (nowUs < nextPresentDueUs()) return;
  // Draw only when the wait leaves room for it, unless a picture has waited long.
  const bool starving = queueSize_ > 0 && nowUs - queuedSinceUs_ > longestQueuedUs;
  if (untilUs - nowUs < presentRoomUs() && !starving && !held) return;
  if (queueSize_ > 0) {
    displayed_ = queue_[queueHead_];
    queueHead_ = (queueHead_ + 1) % queueCapacity;
    --queueSize_;
    queuedSinceUs_ = nowUs;
    uploaded_ = false;
  }
  present();
  const std::int64_t after = clock_.nowUs();
  presentCostUs_ = (presentCostUs_ * 7 + (after - nowUs)) / 8;
  lastPresentUs_ = nowUs;
}

void SdlWindow::redrawIfNeeded() {
  if (needsRedraw_) present();
}

void SdlWindow::freeze() {
  if (queueSize_ > 0) {
    displayed_ = queue_[(queueHead_ + queueSize_ - 1) % queueCapacity];
    queueSize_ = 0;
    uploaded_ = false;
  }
  needsRedraw_ = true;
}

bool SdlWindow::uploadPicture() {
  if (uploaded_) return true;
  void* texels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(picture_, nullptr, &texels, &pitch) != 0) return false;
  for (int y = 0; y < screenHeight; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(texels) + y * pitch);
    const std::uint8_t* source = displayed_.data() + y * screenWidth;
    for (int x = 0; x < screenWidth; ++x) row[x] = colours_[source[x]];
  }
  SDL_UnlockTexture(picture_);
  uploaded_ = true;
  return true;
}

bool SdlWindow::ensureScaledTarget(int width, int height) {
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

// ---- Notices ------------------------------------------------------------------

void SdlWindow::showNotice(const std::string& text, std::int64_t durationUs, NoticePlace place) {
  needsRedraw_ |= notices_.show(text, durationUs > 0 ? clock_.realUs() + durationUs : -1, place);
}

void SdlWindow::clearNotice() { needsRedraw_ |= notices_.clear(); }

void SdlWindow::showPausedMessage(const std::string& text) { needsRedraw_ |= notices_.showPaused(text); }

void SdlWindow::clearPausedMessage() { showPausedMessage(std::string()); }

void SdlWindow::showSeekBar(bool shown, double at, const std::vector<double>& marks) {
  needsRedraw_ |= notices_.setSeekBar(shown, at, marks);
}

double SdlWindow::seekBarShare(int x, int y, bool held) const {
  if (window_ == nullptr || renderer_ == nullptr || drawnBox_.w <= 0) return -1;
  // The window's points to the renderer's pixels (more of them on a screen of high density).
  int windowW = 0;
  int windowH = 0;
  int outputW = 0;
  int outputH = 0;
  SDL_GetWindowSize(window_, &windowW, &windowH);
  SDL_GetRendererOutputSize(renderer_, &outputW, &outputH);
  if (windowW <= 0 || windowH <= 0) return -1;
  const double px = static_cast<double>(x) * outputW / windowW;
  const double py = static_cast<double>(y) * outputH / windowH;
  const Box bar = seekBarBox(drawnBox_);
  const bool on =
      px >= bar.x - bar.h && px <= bar.x + bar.w + bar.h && py >= bar.y - bar.h / 2 && py <= bar.y + bar.h + bar.h / 2;
  if (!on && !held) return -1;
  return std::clamp((px - bar.x) / std::max(bar.w, 1), 0.0, 1.0);
}

void SdlWindow::setFullScreenLine(const std::string& line) {
  if (notices_.setFullScreenLine(line) && settings_.fullscreen) needsRedraw_ = true;
}

void SdlWindow::present() {
  if (renderer_ == nullptr) return;
  needsRedraw_ = false;
  if ((SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0) return;
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const Box box = pictureBox(width, height);
  const bool integer = settings_.scaling == Scaling::integer;
  const Factors factors =
      integer ? integerFactors(width, height, screenWidth, screenHeight) : wholeFactors(box, screenWidth, screenHeight);
  const int sharpWidth = factors.x * screenWidth;
  const int sharpHeight = factors.y * screenHeight;
  SDL_Rect target{box.x, box.y, box.w, box.h};
  if (integer) {
    // Whole factors only, centred, black around.
    target = {(width - sharpWidth) / 2, (height - sharpHeight) / 2, sharpWidth, sharpHeight};
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  if (!software_ || !boxUpToDate(target, factors)) {
    // Sharp pixels: the renderer enlarges by whole factors, then smooths only the last fraction.
    uploadPicture();
    const bool exact = sharpWidth == target.w && sharpHeight == target.h;
    const bool twoSteps = !exact && ensureScaledTarget(sharpWidth, sharpHeight);
    if (twoSteps) {
      SDL_SetRenderTarget(renderer_, scaled_);
      SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
    }
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, twoSteps ? scaled_ : picture_, nullptr, &target);
  } else {
    // Drawn by the processor anyway: the box made by the host, only its changed rows, copied as it
    // is, black around it where there is anything around it.
    if (target.x > 0 || target.y > 0 || target.w < width || target.h < height) SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, boxed_, nullptr, &target);
  }
  drawnBox_ = {target.x, target.y, target.w, target.h};
  notices_.draw(renderer_, drawnBox_, settings_.fullscreen);
  SDL_RenderPresent(renderer_);
  ++presents_;
}

bool SdlWindow::boxUpToDate(const SDL_Rect& target, Factors factors) {
  // A box beyond any screen's size is left to the renderer rather than held in memory twice.
  constexpr long long largestBoxPixels = 8192LL * 8192;
  if (static_cast<long long>(target.w) * target.h > largestBoxPixels) return false;
  if (boxed_ == nullptr || scaler_.width() != target.w || scaler_.height() != target.h ||
      boxedFactors_.x != factors.x || boxedFactors_.y != factors.y) {
    if (boxed_ != nullptr) SDL_DestroyTexture(boxed_);
    boxed_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, target.w, target.h);
    if (boxed_ == nullptr) return false;
    SDL_SetTextureBlendMode(boxed_, SDL_BLENDMODE_NONE);
    scaler_.setSize(target.w, target.h, factors);
    boxedFactors_ = factors;
  }
  scaler_.scale(displayed_);
  // The changed rows, a run of them at a time.
  const std::vector<int>& rows = scaler_.changedRows();
  for (std::size_t i = 0; i < rows.size();) {
    std::size_t end = i + 1;
    while (end < rows.size() && rows[end] == rows[end - 1] + 1) ++end;
    const SDL_Rect run{0, rows[i], target.w, static_cast<int>(end - i)};
    if (SDL_UpdateTexture(boxed_, &run, scaler_.row(rows[i]), target.w * 4) != 0) {
      scaler_.forget();
      return false;
    }
    i = end;
  }
  return true;
}

void SdlWindow::updateRefreshPeriod() {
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

// ---- F12 and the error stop -----------------------------------------------------

bool SdlWindow::saveShot() {
  const std::string folder =
      settings_.screenshotFolder.empty() ? picturesFolder() : expandHome(settings_.screenshotFolder);
  return shots_.save(folder, displayed_, settings_.screenshotAspect);
}

std::vector<SavedPicture> SdlWindow::savedShots(bool waitForAll) { return shots_.saved(waitForAll); }

void SdlWindow::showErrorStop(const std::string& errorLine, GraphicsScreen* screen) {
  freeze();
  if (!errorLine.empty() && screen != nullptr) {
    // The platform writes its own error stops on the screen; a line it did not
    // write (an internal error) is written the same way here.
    std::string shown;
    for (const char c : textGridUtf8(displayed_)) {
      if (c != '\n') shown += c;
    }
    if (shown.find(errorLine) == std::string::npos) {
      screen->print(errorLine, true);
      displayed_ = screen->pixels();
      uploaded_ = false;
    }
  }
  present();
}

}  // namespace qx::sdl
