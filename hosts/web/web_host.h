// The web page's host: program time on the page's clock, the canvas, WebAudio and the page's keys.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/host.h"
#include "platform/screen.h"

namespace qx::web {

// One frame of the canvas: four bytes (red, green, blue, alpha) per pixel.
using CanvasPixels = std::array<std::uint8_t, screenWidth * screenHeight * 4>;

// The colours of the screen's colour numbers, as the canvas takes them.
void toCanvasPixels(const Pixels& pixels, CanvasPixels& canvas);

// The key string of a key the page reports: a character's Unicode code point
// (control codes for Enter, Backspace, Tab, Esc and Ctrl with a letter), or
// minus a scan code for a key without a character; "" when the adapter's
// character set has no such character.
std::string keyString(int pageKey);

// The blocking waits give the browser its turn (emscripten_sleep under
// Asyncify), so the page stays alive while the program runs straight through.
class WebHost : public Host {
 public:
  WebHost();

  void attach(Platform& platform) override { platform_ = &platform; }
  std::int64_t nowUs() override;
  void waitUntilUs(std::int64_t untilUs) override;
  void pumpInput() override;
  void showPicture(const GraphicsScreen& screen) override;
  void startTone(int frequencyHz, float durationTicks, std::int64_t startUs, std::int64_t durationUs) override;
  TimeOfDay timeOfDay() override;
  std::string dataDirectory() override { return "/data"; }
  void programEnds(int status, const std::string& errorLine) override;

 private:
  // Put the picture on the canvas if it changed since it was last put there.
  void drawPicture();

  Platform* platform_ = nullptr;
  double startMs_ = 0;
  Pixels shown_{};
  bool shownDrawn_ = false;
  CanvasPixels canvas_{};
};

}  // namespace qx::web
