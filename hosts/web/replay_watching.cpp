// The page watching a replay: its keys, its bar's controls, the jumps and the take over.
#include "hosts/web/replay_watching.h"

#include <emscripten.h>

#include <algorithm>
#include <optional>
#include <string>

#include "hosts/web/page_events.h"
#include "hosts/web/web_host.h"
#include "platform/platform.h"
#include "platform/program_end.h"

// What holds a match watched live ("" for nothing), and why no more of it comes (page_online.js).
EM_JS(void, qx_watch_hold, (const char* text), { Module.qxOnline.hold(UTF8ToString(text)); });
EM_JS(void, qx_watch_ended, (const char* news), { Module.qxOnline.watching(UTF8ToString(news)); });

// The replay bar (page_replays.js): the speed, the program time, the state (0 playing, 1 paused, 2 held at the
// replay's end, 3 finding the serves), a jump's progress (or -1).
EM_JS(void, qx_page_replay_status, (double speed, double us, int paused, double progress),
      { Module.qxReplays.status(speed, us, paused, progress); });

namespace qx::web {

namespace {

// A scan runs on to this much past the replay's end, which it meets first.
constexpr std::int64_t scanPastEndUs = 1'000'000;
// A watcher further than this behind a live match jumps on to this much behind it.
constexpr std::int64_t liveCatchUpUs = 3'000'000;
constexpr std::int64_t liveBehindUs = 1'000'000;

}  // namespace

ReplayWatching::ReplayWatching(WebHost& host, const replay::Replay& replay, std::int64_t fromUs, double speed,
                               const RunSnapshot* resume, bool scanning, ReplayFeed* feed) noexcept
    : WebMode(host), keys_(replay, feed), scanning_(scanning), fromUs_(fromUs) {
  watched_ = &keys_;
  keys_.setSpeed(speed);
  host_.speed_ = keys_.speed();
  const std::int64_t startUs = resume != nullptr ? resume->atUs : 0;
  if (resume != nullptr) {
    keys_.restartAt(resume->replayKey);
    host_.clockUs_ = startUs;
    host_.clockMs_ = emscripten_get_now();
  }
  if (scanning) fromUs = keys_.lengthUs() + scanPastEndUs;
  if (fromUs > startUs) keys_.jump(startUs, fromUs);
}

bool ReplayWatching::scanEnds() {
  if (!scanning_) return false;
  scanning_ = false;
  host_.restartAtUs_ = fromUs_;
  return true;
}

void ReplayWatching::seek(std::int64_t toUs) {
  if (!watching() || scanning_ || keys_.fedLive()) return;
  toUs = std::clamp<std::int64_t>(toUs, 0, keys_.lengthUs());
  if (toUs > host_.nowUs() && !ended_) {
    host_.rebase();
    keys_.jump(host_.clockUs_, toUs);
    show(-1, true);
    return;
  }
  host_.restartAtUs_ = toUs;
  throw ProgramEnd{0};
}

void ReplayWatching::holdOwnEnd(int status) { holdEnd(host_.platform_->programTimeUs(), status); }

void ReplayWatching::holdEnd(std::int64_t atUs, int status) {
  // The scan's end: the program starts again where the watching begins.
  if (scanEnds()) throw ProgramEnd{0};
  ended_ = true;
  keys_.jumpToUs = -1;
  keys_.stepping = false;
  host_.clockUs_ = atUs;
  host_.clockMs_ = emscripten_get_now();
  host_.pause();
  host_.drawPicture();
  if (endTold_) endTold_(status);
  show(-1, true);
}

void ReplayWatching::enterUpTo(std::int64_t toUs) {
  // Taken over, the replay gives no more keys (a jump runs on without them).
  if (host_.platform_ == nullptr || !watching() || ended_) return;
  keys_.enterUpTo(*host_.platform_, host_.clockUs_, toUs);
  if (!keys_.endsBy(toUs)) return;
  if (keys_.fedLive()) {
    // A match watched live ends where its host's program did.
    host_.clockUs_ = keys_.nextEventUs();
    throw ProgramEnd{keys_.endStatus()};
  }
  // The recorded program's host ended it here, or the file stops here: held there.
  holdEnd(keys_.nextEventUs(), keys_.endStatus());
}

bool ReplayWatching::jumpThrough(std::int64_t untilUs, bool& breathe) {
  breathe = false;
  if (!keys_.jumping()) return false;
  if (untilUs <= keys_.jumpToUs) {
    enterUpTo(untilUs);
    if (ended_) return false;
    host_.clockUs_ = untilUs;
    if (emscripten_get_now() - shownMs_ >= 100) {
      show(keys_.jumpProgress(untilUs), true);
      breathe = true;
    }
    return true;
  }
  enterUpTo(keys_.jumpToUs);
  if (ended_) return false;
  host_.clockUs_ = keys_.jumpToUs;
  host_.clockMs_ = emscripten_get_now();
  keys_.jumpToUs = -1;
  show(-1, true);
  return false;
}

void ReplayWatching::step(std::int64_t toUs) {
  if (!host_.paused_) enterUpTo(std::min(toUs, host_.nowUs()));
  if (keys_.fedLive()) {
    followLive();
    // Program time goes no further than the match's lines are known.
    reachedUs_ = std::max(keys_.knownUpToUs(), host_.clockUs_);
  }
  WebMode::step(toUs);
  show(-1, false);
}

void ReplayWatching::followLive() {
  keys_.takeInLive();
  if (const std::string hold = keys_.holdText(); hold != liveTold_) {
    liveTold_ = hold;
    qx_watch_hold(hold.c_str());
  }
  if (std::optional<std::string> ended = keys_.takeEndMessage()) qx_watch_ended(ended->c_str());
  const std::int64_t knownUs = keys_.knownUpToUs();
  liveHeld_ = false;
  if (knownUs == ReplayKeys::never || keys_.jumping() || host_.paused_) return;
  const std::int64_t now = host_.nowUs();
  if (knownUs - now > liveCatchUpUs && !keys_.stepping) {
    // Come late: on at speed to a little behind the players.
    host_.rebase();
    keys_.jump(host_.clockUs_, knownUs - liveBehindUs);
    return;
  }
  if (now > knownUs) {
    // Held where the lines end, as a pause holds it: the clock goes on from there when more come.
    liveHeld_ = true;
    host_.clockUs_ = std::max(knownUs, host_.clockUs_);
    host_.clockMs_ = emscripten_get_now();
  }
}

double ReplayWatching::wakeMs(bool paused) const {
  if (!keys_.live()) return WebMode::wakeMs(paused);
  return paused ? pausedWakeMs : liveHeld_ ? heldWakeMs : onlineWakeMs;
}

bool ReplayWatching::waitEnds(std::int64_t untilUs) {
  enterUpTo(untilUs);
  if (!keys_.stepping) return false;
  // A step on a screen that stands still ends after this much program time.
  constexpr std::int64_t stepLongestUs = 100'000;
  if (!shownSinceStep_ && host_.nowUs() - stepFromUs_ < stepLongestUs) return false;
  keys_.stepping = false;
  shownSinceStep_ = false;
  return true;
}

void ReplayWatching::show(double progress, bool now) {
  const double realMs = emscripten_get_now();
  if (!watching() || (!now && realMs - shownMs_ < 100)) return;
  shownMs_ = realMs;
  const int state = scanning_ ? 3 : ended_ ? 2 : host_.paused_ ? 1 : 0;
  qx_page_replay_status(host_.speed_, static_cast<double>(host_.nowUs()), state, progress);
}

void ReplayWatching::control(int value) {
  if (!watching()) return;
  // At the end only the way back is left; while the serves are found, the pause and the speed.
  if (ended_ && value != replayBack && value != replayStart) return;
  if (scanning_ && value != replayPause && value != replayFaster && value != replaySlower) return;
  switch (value) {
    case replayPause:
      if (host_.paused_) {
        host_.resume();
      } else {
        host_.pause();
      }
      break;
    case replayFaster:
    case replaySlower:
      host_.rebase();
      if (value == replayFaster) {
        keys_.faster();
      } else {
        keys_.slower();
      }
      host_.speed_ = keys_.speed();
      break;
    case replayStep:
      if (host_.paused_) {
        host_.resume();
        keys_.stepping = true;
        shownSinceStep_ = false;
        stepFromUs_ = host_.nowUs();
      }
      break;
    case replayForward:
      host_.rebase();
      // A live match only as far as it is known.
      if (const std::int64_t to = std::min(host_.clockUs_ + ReplayKeys::jumpUs, keys_.knownUpToUs());
          to > host_.clockUs_) {
        keys_.jump(host_.clockUs_, to);
      }
      break;
    case replayBack:
    case replayStart: host_.restartAtUs_ = keys_.backTo(host_.nowUs(), value == replayStart); throw ProgramEnd{0};
    case replayTakeOver:
      // A match watched is the players' own: nobody takes it over.
      if (keys_.fedLive()) break;
      host_.rebase();
      host_.speed_ = 1;
      keys_.takeOver();
      host_.source_ = &host_.player_;
      host_.resume();
      break;
    default: break;
  }
  show(-1, true);
}

}  // namespace qx::web
