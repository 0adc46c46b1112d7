// The web page's host: waits that yield to the browser, the canvas, the tone,
// the page's keys and pads through the key feed, and the page's pause.
#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "input/paddle_keys.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/pacing.h"
#include "platform/palette.h"
#include "platform/platform.h"
#include "platform/tone_timer.h"

// The page's side (page.js): Module.qxPage.
// Put the rectangle (x, y, width, height) of the canvas picture at rgba on the canvas.
EM_JS(void, qx_page_draw, (const std::uint8_t* rgba, int x, int y, int width, int height),
      { Module.qxPage.draw(HEAPU8, rgba, x, y, width, height); });
// The next input event the page has queued, 0 when none: its kind, with its
// source and value in out[0] and out[1].
EM_JS(int, qx_page_next_event, (int* out), { return Module.qxPage.nextEvent(HEAP32, out >> 2); });
// Give the browser its turn for ms milliseconds (for ever when ms < 0), or
// until the page's next input event.
EM_JS(void, qx_page_sleep, (double ms),
      { Asyncify.handleSleep(function(wakeUp) { Module.qxPage.sleep(ms, wakeUp); }); });
EM_JS(void, qx_page_tone, (double hz, double startMs, double durationMs, double nowMs),
      { Module.qxPage.tone(hz, startMs, durationMs, nowMs); });
EM_JS(void, qx_page_paused, (int paused), { Module.qxPage.paused(paused ? 1 : 0); });
EM_JS(void, qx_page_moment, (const char* moment, int pads), { Module.qxPage.moment(UTF8ToString(moment), pads); });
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

// The longest a key poll's idle time lasts without input.
constexpr std::int64_t longestIdleUs = 1'000'000;

// A pad direction's key (left, right, up, down as the page numbers them).
std::string padKey(int player, int direction) { return paddleMoveKey(player, static_cast<PaddleMove>(direction & 3)); }

int padPlayer(int source) {
  return source == static_cast<int>(InputSource::touchPad2) || source == static_cast<int>(InputSource::gamepad2) ? 2
                                                                                                                 : 1;
}

}  // namespace

Moment momentOf(KeyWait kind) {
  switch (kind) {
    case KeyWait::none: return {"none", 0};
    case KeyWait::menuLetter: return {"menu", 0};
    case KeyWait::playerCount: return {"players", 0};
    case KeyWait::gameSpeed: return {"speed", 0};
    case KeyWait::yesNo: return {"yes-no", 0};
    case KeyWait::anyKey: return {"any-key", 0};
    case KeyWait::onePlayer: return {"play", 1};
    case KeyWait::twoPlayers: return {"play", 2};
  }
  return {};
}

std::string keyString(int pageKey) {
  if (pageKey < 0) return scanKey(-pageKey);
  const int code = cp437Code(pageKey);
  if (code < 0) return {};
  return std::string(1, static_cast<char>(code));
}

WebHost::WebHost() : startMs_(emscripten_get_now()) {
  for (std::size_t c = 0; c < canvasColours_.size(); ++c) {
    canvasColours_[c] = {palette[c].red, palette[c].green, palette[c].blue, 0xFF};
  }
}

std::int64_t WebHost::nowUs() {
  const double realMs = pausedSinceMs_ >= 0 ? pausedSinceMs_ : emscripten_get_now();
  return static_cast<std::int64_t>((realMs - startMs_ - pausedMs_) * 1000.0);
}

void WebHost::keyWaitChanged(KeyWait kind) {
  const Moment moment = momentOf(kind);
  qx_page_moment(moment.name, moment.pads);
}

void WebHost::run(std::int64_t untilUs, bool idle) {
  // The host's clock is the page's clock less the pauses; after a stall it
  // slips by the lag, so nothing races to catch up.
  const std::int64_t askedUs = untilUs;
  // A key poll's idle time lasts until input arrives: a waiting prompt sleeps.
  if (idle) untilUs = std::max(untilUs, nowUs() + longestIdleUs);
  delivered_ = false;
  for (;;) {
    takeEvents();
    deliverRepeats();
    drawPicture();
    const bool paused = pausedSinceMs_ >= 0;
    const std::int64_t now = nowUs();
    if (!paused) {
      if (now >= untilUs) {
        if (!idle && now - untilUs > pacing::longestLagUs) pausedMs_ += static_cast<double>(now - untilUs) / 1000.0;
        return;
      }
      if (idle && delivered_ && now >= askedUs) return;
    }
    double sleepMs = -1;
    if (!paused) {
      std::int64_t wakeUs = untilUs;
      const std::int64_t due = feed_.nextDueUs();
      if (due >= 0) wakeUs = std::min(wakeUs, due);
      // Whole milliseconds, rounded up: the browser's timers do not wake
      // early, so no second short sleep follows.
      sleepMs = std::ceil(static_cast<double>(std::max<std::int64_t>(wakeUs - now, 0)) / 1000.0);
    }
    qx_page_sleep(sleepMs);
  }
}

void WebHost::pumpInput() {
  takeEvents();
  deliverRepeats();
  // A pause holds the program where it polls, until the next keystroke or tap.
  if (pausedSinceMs_ >= 0) run(nowUs(), false);
}

void WebHost::takeEvents() {
  int event[2] = {0, 0};
  for (int kind = qx_page_next_event(event); kind != 0; kind = qx_page_next_event(event)) {
    // A source the feed does not have is ignored by it.
    const auto source = static_cast<std::size_t>(event[0]);
    const int value = event[1];
    keys_.clear();
    bool pauseEnded = false;
    switch (kind) {
      case keyDown: pauseEnded = feed_.press(source, keyString(value), nowUs(), keys_); break;
      case keyUp: feed_.release(source, keyString(value)); break;
      case padDown: pauseEnded = feed_.press(source, padKey(padPlayer(event[0]), value), nowUs(), keys_); break;
      case padUp: feed_.release(source, padKey(padPlayer(event[0]), value)); break;
      case releaseAll:
        if (event[0] < 0) {
          feed_.releaseAll();
        } else {
          feed_.releaseAll(source);
        }
        break;
      case pauseNow: pause(); break;
      case resumeNow: resume(); break;
      case repeatRate: feed_.setRate(value == 1 ? KeyRepeatRate::fast : KeyRepeatRate::reference); break;
      default: break;
    }
    deliver(pauseEnded);
  }
}

void WebHost::deliver(bool pauseEnded) {
  if (pauseEnded) resume();
  if (platform_ == nullptr) return;
  for (const std::string& key : keys_) {
    platform_->enterKey(key);
    delivered_ = true;
  }
}

void WebHost::deliverRepeats() {
  keys_.clear();
  feed_.due(nowUs(), keys_);
  deliver(false);
}

void WebHost::pause() {
  if (pausedSinceMs_ >= 0) return;
  pausedSinceMs_ = emscripten_get_now();
  // Keys that go up while nobody looks are never reported.
  feed_.pause();
  qx_page_paused(1);
}

void WebHost::resume() {
  if (pausedSinceMs_ < 0) return;
  feed_.resume();
  pausedMs_ += emscripten_get_now() - pausedSinceMs_;
  pausedSinceMs_ = -1;
  delivered_ = true;
  qx_page_paused(0);
}

void WebHost::showPicture(const GraphicsScreen& screen) {
  if (shownDrawn_ && std::memcmp(shown_.data(), screen.pixels().data(), shown_.size()) == 0) return;
  shown_ = screen.pixels();
  shownDrawn_ = false;
}

void WebHost::drawPicture() {
  if (shownDrawn_) return;
  shownDrawn_ = true;
  // Only what changed, in bands of neighbouring changed rows, each as wide as
  // its changes (in play: the ball, a paddle and each turn arrow): the browser
  // takes longer to show a larger part of the canvas.
  const auto row = [](int y) { return static_cast<std::size_t>(y) * screenWidth; };
  int y = 0;
  while (y < screenHeight) {
    if (canvasDrawn_ && std::memcmp(&shown_[row(y)], &drawn_[row(y)], screenWidth) == 0) {
      ++y;
      continue;
    }
    const int top = y;
    int left = screenWidth;
    int right = -1;
    for (; y < screenHeight; ++y) {
      int first = 0;
      int last = screenWidth - 1;
      if (canvasDrawn_) {
        while (first < screenWidth && shown_[row(y) + first] == drawn_[row(y) + first]) ++first;
        if (first == screenWidth) break;
        while (shown_[row(y) + last] == drawn_[row(y) + last]) --last;
      }
      left = std::min(left, first);
      right = std::max(right, last);
    }
    for (int r = top; r < y; ++r) {
      for (int x = left; x <= right; ++x) {
        const std::size_t i = row(r) + static_cast<std::size_t>(x);
        std::memcpy(&canvas_[i * 4], canvasColours_[shown_[i] & 3].data(), 4);
        drawn_[i] = shown_[i];
      }
    }
    qx_page_draw(canvas_.data(), left, top, right - left + 1, y - top);
  }
  canvasDrawn_ = true;
}

void WebHost::startTone(int frequencyHz, float, std::int64_t startUs, std::int64_t durationUs) {
  // The page places the tone on the audio clock at its program time.
  qx_page_tone(timerFrequencyHz(frequencyHz), static_cast<double>(startUs) / 1000.0,
               static_cast<double>(durationUs) / 1000.0, static_cast<double>(nowUs()) / 1000.0);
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
