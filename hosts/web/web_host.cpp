// The web page's host: waits that yield to the browser, the canvas, the tone and the page's keys.
#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <cmath>
#include <cstring>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/palette.h"
#include "platform/platform.h"
#include "platform/tone_timer.h"

// The page's side (page.js): Module.qxPage.
EM_JS(void, qx_page_draw, (const std::uint8_t* rgba, int size),
      { Module.qxPage.draw(HEAPU8.subarray(rgba, rgba + size)); });
EM_JS(int, qx_page_next_key, (), { return Module.qxPage.nextKey(); });
EM_JS(void, qx_page_tone, (double hz, double durationMs), { Module.qxPage.tone(hz, durationMs); });
EM_JS(void, qx_page_ended, (int status, const char* errorLine),
      { Module.qxPage.ended(status, UTF8ToString(errorLine)); });
EM_JS(int, qx_page_seconds_of_day, (), {
  // Seconds rounded to the nearest whole second.
  const now = new Date(Date.now() + 500);
  return now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds();
});

namespace qx::web {

namespace {

// The adapter's code of a Unicode character, or -1 when it has none.
int cp437Code(int character) {
  if (character > 0 && character < 0x80) return character;
  const auto& table = cp437ToUnicode();
  for (int code = 0x80; code < 0x100; ++code) {
    if (table[code] == static_cast<char32_t>(character)) return code;
  }
  if (character == 0x00A0) return 0xFF;  // no-break space
  return -1;
}

}  // namespace

void toCanvasPixels(const Pixels& pixels, CanvasPixels& canvas) {
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const Rgb& colour = palette[pixels[i] & 3];
    canvas[i * 4] = colour.red;
    canvas[i * 4 + 1] = colour.green;
    canvas[i * 4 + 2] = colour.blue;
    canvas[i * 4 + 3] = 0xFF;
  }
}

std::string keyString(int pageKey) {
  if (pageKey < 0) return scanKey(-pageKey);
  const int code = cp437Code(pageKey);
  if (code < 0) return {};
  return std::string(1, static_cast<char>(code));
}

WebHost::WebHost() : startMs_(emscripten_get_now()) {}

std::int64_t WebHost::nowUs() { return static_cast<std::int64_t>((emscripten_get_now() - startMs_) * 1000.0); }

void WebHost::waitUntilUs(std::int64_t untilUs) {
  // Program time is the page's clock: after a stall (a hidden tab) the
  // program simply goes on from the later time, and nothing catches up.
  for (;;) {
    drawPicture();
    const std::int64_t leftUs = untilUs - nowUs();
    if (leftUs <= 0) break;
    emscripten_sleep(static_cast<unsigned>((leftUs + 999) / 1000));
    pumpInput();
  }
  pumpInput();
}

void WebHost::pumpInput() {
  for (int pageKey = qx_page_next_key(); pageKey != 0; pageKey = qx_page_next_key()) {
    const std::string key = keyString(pageKey);
    if (!key.empty() && platform_ != nullptr) platform_->keyboard().press(key);
  }
}

void WebHost::showPicture(const GraphicsScreen& screen) {
  if (shownDrawn_ && std::memcmp(shown_.data(), screen.pixels().data(), shown_.size()) == 0) return;
  shown_ = screen.pixels();
  shownDrawn_ = false;
}

void WebHost::drawPicture() {
  if (shownDrawn_) return;
  toCanvasPixels(shown_, canvas_);
  qx_page_draw(canvas_.data(), static_cast<int>(canvas_.size()));
  shownDrawn_ = true;
}

void WebHost::startTone(int frequencyHz, float, std::int64_t, std::int64_t durationUs) {
  qx_page_tone(timerFrequencyHz(frequencyHz), static_cast<double>(durationUs) / 1000.0);
}

TimeOfDay WebHost::timeOfDay() {
  const int seconds = qx_page_seconds_of_day() % 86400;
  return {seconds / 3600, seconds / 60 % 60, seconds % 60};
}

void WebHost::programEnds(int status, const std::string& errorLine) {
  // The page keeps the last picture (with an error's message) under its note
  // that the program has ended.
  drawPicture();
  qx_page_ended(status, errorLine.c_str());
}

}  // namespace qx::web
