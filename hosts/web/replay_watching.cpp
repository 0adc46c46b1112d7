// The page watching a replay: its keys, its bar's controls, the jumps and the take over.
#include "hosts/web/replay_watching.h"

#include <emscripten.h>

#include <algorithm>

#include "hosts/web/page_events.h"
#include "hosts/web/web_host.h"
#include "platform/platform.h"
#include "platform/program_end.h"

// The replay bar (page_replays.js): the speed, the program time, whether paused, a jump's progress (or -1).
EM_JS(void, qx_page_replay_status, (double speed, double us, int paused, double progress),
      { Module.qxReplays.status(speed, us, paused, progress); });

namespace qx::web {

ReplayWatching::ReplayWatching(WebHost& host, const replay::Replay& replay, std::int64_t fromUs, double speed) noexcept
    : WebMode(host), keys_(replay) {
  watched_ = &keys_;
  keys_.setSpeed(speed);
  host_.speed_ = keys_.speed();
  if (fromUs > 0) keys_.jump(0, fromUs);
}

void ReplayWatching::enterUpTo(std::int64_t toUs) {
  // Taken over, the replay gives no more keys (a jump runs on without them).
  if (host_.platform_ == nullptr || !watching()) return;
  keys_.enterUpTo(*host_.platform_, host_.clockUs_, toUs);
  if (keys_.endsBy(toUs)) {
    // The recorded program's host ended it here, or the file stops here.
    host_.clockUs_ = keys_.nextEventUs();
    throw ProgramEnd{keys_.endStatus()};
  }
}

bool ReplayWatching::jumpThrough(std::int64_t untilUs, bool& breathe) {
  breathe = false;
  if (!keys_.jumping()) return false;
  if (untilUs <= keys_.jumpToUs) {
    enterUpTo(untilUs);
    host_.clockUs_ = untilUs;
    if (emscripten_get_now() - shownMs_ >= 100) {
      show(keys_.jumpProgress(untilUs), true);
      breathe = true;
    }
    return true;
  }
  enterUpTo(keys_.jumpToUs);
  host_.clockUs_ = keys_.jumpToUs;
  host_.clockMs_ = emscripten_get_now();
  keys_.jumpToUs = -1;
  show(-1, true);
  return false;
}

void ReplayWatching::step(std::int64_t toUs) {
  if (!host_.paused_) enterUpTo(std::min(toUs, host_.nowUs()));
  WebMode::step(toUs);
  show(-1, false);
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
  qx_page_replay_status(host_.speed_, static_cast<double>(host_.nowUs()), host_.paused_ ? 1 : 0, progress);
}

void ReplayWatching::control(int value) {
  if (!watching()) return;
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
      keys_.jump(host_.clockUs_, host_.clockUs_ + ReplayKeys::jumpUs);
      break;
    case replayBack:
    case replayStart: host_.restartAtUs_ = keys_.backTo(host_.nowUs(), value == replayStart); throw ProgramEnd{0};
    case replayTakeOver:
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
