// The web page's host: waits that yield to the browser, the canvas, the tone,
// the page's keys and pads through the key feed, and the page's pause.
#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "hosts/web/page_online.h"
#include "input/paddle_keys.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/pacing.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "platform/services/own_keys.h"
#include "platform/services/pad_buttons.h"
#include "platform/services/said_rows.h"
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
EM_JS(void, qx_page_moment, (const char* moment, int pads, int turn),
      { Module.qxPage.moment(UTF8ToString(moment), pads, turn); });
EM_JS(void, qx_page_ended, (int status, const char* errorLine),
      { Module.qxPage.ended(status, UTF8ToString(errorLine)); });
// The page's settings (page_settings.js): a setting's value into out; the
// palette's number; whether flashes are soft (auto: the system's wish for
// reduced motion).
EM_JS(void, qx_page_setting, (const char* name, char* out, int size),
      { stringToUTF8(Module.qxSettings.get(UTF8ToString(name)) || '', out, size); });
EM_JS(int, qx_page_palette, (), { return Module.qxSettings.wordNumber('palette'); });
EM_JS(int, qx_page_soft_flashes, (), { return Module.qxPage.softFlashes() ? 1 : 0; });
// A line the game wrote, for the page's screen reader, and the row it is on.
EM_JS(void, qx_page_say, (int row, const char* text), { Module.qxPage.say(row, UTF8ToString(text)); });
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

// A button of the standard mapping as the controllers' rule names it.
bool padButtonOf(int standard, PadButton& button) {
  switch (standard) {
    case 0: button = PadButton::a; return true;
    case 1: button = PadButton::b; return true;
    case 2: button = PadButton::x; return true;
    case 3: button = PadButton::y; return true;
    case 4: button = PadButton::leftShoulder; return true;
    case 5: button = PadButton::rightShoulder; return true;
    case 8: button = PadButton::back; return true;
    case 9: button = PadButton::start; return true;
    default: return false;
  }
}

bool isGamepad(int source) {
  return source == static_cast<int>(InputSource::gamepad1) || source == static_cast<int>(InputSource::gamepad2);
}

// A d-pad direction (left, right, up, down as the page numbers them) as a button, outside play.
PadButton dpadButton(int direction) {
  constexpr PadButton buttons[] = {PadButton::left, PadButton::right, PadButton::up, PadButton::down};
  return buttons[direction & 3];
}

}  // namespace

TimeOfDay pageTimeOfDay() {
  const int seconds = qx_page_seconds_of_day() % 86400;
  return {seconds / 3600, seconds / 60 % 60, seconds % 60};
}

Moment momentOf(KeyWait kind) {
  switch (kind) {
    case KeyWait::none: return {"none", 0};
    case KeyWait::menuLetter: return {"menu", 0};
    case KeyWait::playerCount: return {"players", 0};
    case KeyWait::gameSpeed: return {"speed", 0};
    case KeyWait::yesNo: return {"yes-no", 0};
    case KeyWait::anyKey: return {"any-key", 0};
    case KeyWait::onePlayer: return {"play", 1, 1};
    case KeyWait::twoPlayersFirst: return {"play", 2, 1};
    case KeyWait::twoPlayersSecond: return {"play", 2, 2};
  }
  return {};
}

std::string keyString(int pageKey) {
  if (pageKey < 0) return scanKey(-pageKey);
  const int code = cp437Code(pageKey);
  if (code < 0) return {};
  return std::string(1, static_cast<char>(code));
}

WebHost::WebHost() : clockMs_(emscripten_get_now()) {
  // A player's pad and controller feed the game only in that player's turn.
  for (const InputSource source : {InputSource::touchPad1, InputSource::gamepad1}) {
    feed_.setOwner(static_cast<std::size_t>(source), 1);
  }
  for (const InputSource source : {InputSource::touchPad2, InputSource::gamepad2}) {
    feed_.setOwner(static_cast<std::size_t>(source), 2);
  }
  takeChoices();
}

void WebHost::takeChoices() {
  OwnKeys own;
  for (const int player : {1, 2}) {
    char words[64] = {};
    qx_page_setting(player == 1 ? "keys_player1" : "keys_player2", words, sizeof words);
    PaddleKeyStrings keys;
    PaddleKeyStrings game;
    std::string written;
    std::string why;
    if (!readOwnKeys(words, keys, written, why)) continue;
    for (std::size_t move = 0; move < game.size(); ++move) {
      game[move] = paddleMoveKey(player, static_cast<PaddleMove>(move));
    }
    own.set(player, keys, game);
  }
  feed_.setOwnKeys(own);
  char pause[16] = {};
  qx_page_setting("key_pause", pause, sizeof pause);
  std::string written;
  if (!readPauseKey(pause, pauseKey_, written)) pauseKey_.clear();
  canvasColours_ = pageColours();
  softFlashes_.setOn(qx_page_soft_flashes() == 1);
  canvasDrawn_ = false;
  shownDrawn_ = false;
}

void WebHost::sayText() {
  if (platform_ == nullptr) return;
  const bool quiet = speed_ > 1 || mode_->jumping();
  for (const SaidRows::Line& line : saidRows_.settle(platform_->screen().pixels(), quiet)) {
    qx_page_say(line.row, line.words.c_str());
  }
}

std::int64_t WebHost::nowUs() {
  if (polledToUs_ >= 0) return polledToUs_;
  if (paused_ || mode_->jumping()) return clockUs_;
  return clockUs_ + static_cast<std::int64_t>((emscripten_get_now() - clockMs_) * 1000.0 * speed_);
}

void WebHost::rebase() {
  clockUs_ = nowUs();
  clockMs_ = emscripten_get_now();
}

void WebHost::playOnline(online::Session& session) {
  online_.emplace(*this, session);
  mode_ = &*online_;
  source_ = &online_->keys();
  // Every pad and controller here is this side's player's: the guest's player 1
  // pad and controller move player 2 (the session makes their keys player 2's)
  // in player 2's turn, and the host's second ones never move the guest's paddle.
  const int player = session.role() == online::Role::guest ? 2 : 1;
  for (const InputSource source :
       {InputSource::touchPad1, InputSource::gamepad1, InputSource::touchPad2, InputSource::gamepad2}) {
    feed_.setOwner(static_cast<std::size_t>(source), player);
  }
  // A pause of the program before is over: the game starts on both sides.
  qx_page_paused(0);
  online_->start();
}

void WebHost::playReplay(const replay::Replay& replay, std::int64_t fromUs, double speed, bool paused,
                         const RunSnapshot* resume, bool scanning, ReplayFeed* feed) noexcept {
  replay_.emplace(*this, replay, fromUs, speed, resume, scanning, feed);
  mode_ = &*replay_;
  source_ = &replay_->keys();
  // The jump runs to fromUs paused or not; a paused replay stands there.
  if (paused) pause();
}

void WebHost::keyWaitChanged(KeyWait kind) {
  sayText();
  keyWait_ = kind;
  feed_.setKeyWait(kind);
  padButtons_.setKeyWait(kind);
  const Moment moment = momentOf(kind);
  qx_page_moment(moment.name, moment.pads, moment.turn);
}

void WebHost::run(std::int64_t untilUs, bool idle) {
  // The host's clock is the page's clock less the pauses; after a stall it
  // slips by the lag, so nothing races to catch up.
  const std::int64_t askedUs = untilUs;
  // A replay's keys come at their own times, and its key polls end on time
  // (the platform ends an idle wait at the poll its host woke in); the
  // player's key poll's idle time lasts until input arrives: a waiting prompt sleeps.
  // Online, both sides' key polls end on time too, so that both end them at the same poll.
  const bool onTime = mode_->pollsEndOnTime();
  const bool replayPoll = onTime && idle;
  if (onTime) idle = false;
  if (polledToUs_ >= 0) {
    clockUs_ = polledToUs_;
    clockMs_ = emscripten_get_now();
    polledToUs_ = -1;
  }
  if (idle) untilUs = std::max(untilUs, nowUs() + longestIdleUs);
  delivered_ = false;
  for (;;) {
    takeEvents();
    // A jump: program time runs to its end without pacing, pictures or
    // tones, giving the browser its turn (and the bar the progress) now and then.
    bool breathe = false;
    if (mode_->jumpThrough(untilUs, breathe)) {
      if (breathe) qx_page_sleep(0);
      return;
    }
    deliverRepeats();
    mode_->step(untilUs);
    drawPicture();
    // Online, the wait ends only where the lockstep let program time go.
    const std::int64_t clockNow = nowUs();
    const std::int64_t now = mode_->reachedUs(clockNow);
    if (!paused_) {
      if (now >= untilUs) {
        if (replayPoll) polledToUs_ = untilUs;
        // Every key of the replay up to the wait's end enters in it; one step
        // of a replay held stops the clock at this wait's end.
        if (mode_->waitEnds(untilUs)) {
          clockUs_ = untilUs;
          clockMs_ = emscripten_get_now();
          pause();
          mode_->tellPage();
        } else if (!idle && clockNow - untilUs > pacing::longestLagUs) {
          clockUs_ = untilUs;
          clockMs_ = emscripten_get_now();
        }
        return;
      }
      if (idle && delivered_ && now >= askedUs) return;
    }
    double sleepMs = -1;
    if (!paused_) {
      std::int64_t wakeUs = untilUs;
      const std::int64_t due = feed_.nextDueUs();
      if (due >= 0) wakeUs = std::min(wakeUs, due);
      wakeUs = std::min(wakeUs, source_->nextEventUs());
      // Whole milliseconds of the page's clock, rounded up: the browser's
      // timers do not wake early, so no second short sleep follows.
      sleepMs = std::ceil(static_cast<double>(std::max<std::int64_t>(wakeUs - now, 0)) / 1000.0 / speed_);
    }
    if (const double wakeMs = mode_->wakeMs(paused_); wakeMs >= 0) {
      sleepMs = sleepMs < 0 ? wakeMs : std::min(sleepMs, wakeMs);
    }
    qx_page_sleep(sleepMs);
  }
}

void WebHost::pumpInput() {
  takeEvents();
  deliverRepeats();
  // A pause holds the program where it polls, until the next keystroke or tap.
  if (paused_) run(nowUs(), false);
}

void WebHost::takeEvents() {
  int event[2] = {0, 0};
  for (int kind = qx_page_next_event(event); kind != 0; kind = qx_page_next_event(event)) {
    // A source the feed does not have is ignored by it.
    const auto source = static_cast<std::size_t>(event[0]);
    const int value = event[1];
    keys_.clear();
    bool pauseEnded = false;
    // While a replay plays, the player's keys and pads are left out.
    const bool playersKey = kind == keyDown || kind == padDown || kind == padButton;
    if (playersKey && mode_->leavesOutPlayer()) continue;
    switch (kind) {
      case keyDown: pauseEnded = feed_.press(source, keyString(value), nowUs(), keys_); break;
      case keyUp: feed_.release(source, keyString(value)); break;
      case padDown:
        // Outside play a controller's directions are buttons (the speed's digit).
        if (isGamepad(event[0]) && !isPlay(keyWait_)) {
          pauseEnded = padPress(dpadButton(value));
          break;
        }
        pauseEnded = feed_.press(source, padKey(padPlayer(event[0]), value), nowUs(), keys_);
        break;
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
      case padButton: {
        PadButton button = PadButton::a;
        if (padButtonOf(value, button)) pauseEnded = padPress(button);
        break;
      }
      case replayControl: mode_->control(value); break;
      case replaySeek:
        if (replay_) replay_->seek(static_cast<std::int64_t>(value) * 1000);
        break;
      case repeatRate: feed_.setRate(value == 1 ? KeyRepeatRate::fast : KeyRepeatRate::reference); break;
      case choicesChanged: takeChoices(); break;
      default: break;
    }
    deliver(pauseEnded);
  }
}

bool WebHost::padPress(PadButton button) {
  const PadPress press = padButtons_.press(button);
  if (press.pause) {
    if (paused_) {
      resume();
    } else {
      pause();
    }
    return false;
  }
  bool pauseEnded = false;
  for (const std::string& key : press.keys) pauseEnded = feed_.stroke(key, keys_) || pauseEnded;
  return pauseEnded;
}

void WebHost::deliver(bool pauseEnded) {
  if (pauseEnded) resume();
  if (platform_ == nullptr) return;
  for (const std::string& key : keys_) {
    // The player's own pause key pauses in play, as the Pause key does.
    if (isPauseKey(key, pauseKey_, keyWait_) && !mode_->leavesOutPlayer()) {
      pause();
      break;
    }
    // Online, F8 ends this side's program alone; the session tells the other side.
    source_->press(*platform_, key, nowUs());
    delivered_ = true;
  }
}

void WebHost::deliverRepeats() {
  keys_.clear();
  feed_.due(nowUs(), keys_);
  deliver(false);
}

void WebHost::pause() {
  if (paused_) return;
  rebase();
  paused_ = true;
  // Keys that go up while nobody looks are never reported.
  feed_.pause();
  mode_->pauseChanged(true);
  qx_page_paused(1);
}

void WebHost::resume() {
  if (!paused_) return;
  feed_.resume();
  clockMs_ = emscripten_get_now();
  paused_ = false;
  delivered_ = true;
  mode_->pauseChanged(false);
  qx_page_paused(0);
}

std::array<std::array<std::uint8_t, 4>, 256> pageColours() {
  const std::array<Rgb, 256> colours = shownColours(qx_page_palette() == 1);
  std::array<std::array<std::uint8_t, 4>, 256> rgba{};
  for (std::size_t c = 0; c < rgba.size(); ++c) rgba[c] = {colours[c].red, colours[c].green, colours[c].blue, 0xFF};
  return rgba;
}

void WebHost::showPicture(const GraphicsScreen& screen) {
  const bool flash = platform_ != nullptr && platform_->showsFlash();
  const Pixels* picture =
      softFlashes_.show(screen.pixels(), flash, platform_ != nullptr ? platform_->programTimeUs() : 0);
  if (picture == nullptr) return;
  const bool changed = std::memcmp(shown_.data(), picture->data(), shown_.size()) != 0;
  // A step of a watched replay runs on to a new picture.
  if (changed) mode_->pictureShown();
  if (shownDrawn_ && !changed) return;
  shown_ = *picture;
  shownDrawn_ = false;
}

void WebHost::drawPicture() {
  if (shownDrawn_ || mode_->jumping()) return;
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
        std::memcpy(&canvas_[i * 4], canvasColours_[shown_[i]].data(), 4);
        drawn_[i] = shown_[i];
      }
    }
    qx_page_draw(canvas_.data(), left, top, right - left + 1, y - top);
  }
  canvasDrawn_ = true;
}

void WebHost::startTone(int frequencyHz, float, std::int64_t startUs, std::int64_t durationUs) {
  // Tones sound at their own pitch only at the speed they were played.
  if (mode_->jumping() || speed_ != 1) return;
  // The page places the tone on the audio clock at its program time.
  qx_page_tone(timerFrequencyHz(frequencyHz), static_cast<double>(startUs) / 1000.0,
               static_cast<double>(durationUs) / 1000.0, static_cast<double>(nowUs()) / 1000.0);
}

MachineRules WebHost::rules() { return source_->rules(); }

TimeOfDay WebHost::timeOfDay() {
  // A replay starts from the time of day its recording started from, an online game from the host's.
  if (const std::optional<TimeOfDay> clock = source_->startClock()) return *clock;
  return pageTimeOfDay();
}

void WebHost::lingerForWatchers(online::WatchServer& watchers) {
  constexpr double longestMs = 5000;
  for (const double fromMs = emscripten_get_now(); !watchers.caughtUp() && emscripten_get_now() - fromMs < longestMs;) {
    watchers.poll();
    qx_page_sleep(5);
  }
}

void WebHost::programEnds(int status, const std::string& errorLine) {
  // A jump back starts the program again at once.
  if (restartAtUs_ >= 0) return;
  // A match watched live ends with the match, as the host's program did.
  const bool watched = status == 0 && replay_ && mode_->leavesOutPlayer() && !replay_->keys().fedLive();
  if (watched && replay_->scanEnds()) return;
  if (watched) {
    // The recorded program ended here by itself: its last picture is held until the player goes back.
    replay_->holdOwnEnd(status);
    for (;;) run(nowUs() + 1'000'000, false);
  }
  // The page keeps the last picture (with an error's message) under its note
  // that the program has ended.
  drawPicture();
  qx_page_ended(status, errorLine.c_str());
}

}  // namespace qx::web
