// The window host watching a replay: its keys at their times, the speed, the pause and step, the jumps, the takeover.
#include <algorithm>
#include <ctime>

#include "hosts/sdl/local_time.h"
#include "hosts/sdl/sdl_host.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/program_end.h"

namespace qx::sdl {

namespace {

// A jump that lasts longer than this shows how far it got.
constexpr std::int64_t jumpQuietUs = 500'000;

}  // namespace

void SdlHost::setPlayback(ReplayPlayback* playback, PlaybackWatch* watch) {
  playback_ = playback;
  playbackWatch_ = watch;
  if (playback_ != nullptr) clock_.setRate(playback_->rate());
  updateTitle();
}

void SdlHost::showPicture(const GraphicsScreen& screen) {
  if (jumpToUs_ >= 0) {
    jumpPicture_ = &screen;
    return;
  }
  showSoftly(screen);
}

bool SdlHost::replayRestarts() {
  if (!restartPending_ || playback_ == nullptr) return false;
  restartPending_ = false;
  playback_->restart();
  clock_.pause();
  clock_.setNow(0);
  jumpStartRealUs_ = clock_.realUs();
  return true;
}

void SdlHost::replayKey(const std::string& key) {
  const std::int64_t now = nowUs();
  if (key == " ") {
    replayPaused_ = !replayPaused_;
    stepping_ = false;
    if (replayPaused_) {
      clock_.pause();
      window_.freeze();
    } else if (!paused()) {
      clock_.resume();
    }
  } else if (key == "+" || key == "=") {
    playback_->faster();
    clock_.setRate(playback_->rate());
  } else if (key == "-") {
    playback_->slower();
    clock_.setRate(playback_->rate());
  } else if (key == "." && replayPaused_ && jumpToUs_ < 0) {
    stepping_ = true;
    if (!paused()) clock_.resume();
  } else if (key == scanKey(keys::cursorRightScan) && jumpToUs_ < 0) {
    jumpTo(now + ReplayPlayback::jumpUs);
  } else if ((key == scanKey(keys::cursorLeftScan) || key == scanKey(keys::homeScan)) && !restartPending_) {
    // Back: the program runs again from its start to there, without pacing.
    restartPending_ = true;
    jumpToUs_ = key == scanKey(keys::homeScan) ? 0 : std::max<std::int64_t>(0, now - ReplayPlayback::jumpUs);
  } else if (key == "\r" && jumpToUs_ < 0) {
    takeOver();
  } else if (key == scanKey(keys::f8Scan) || key == "\x1b") {
    // The player stops watching: the window ends, as by its close button.
    endStatus_ = 0;
  }
  applySoundLevel();
  updateTitle();
}

void SdlHost::jumpTo(std::int64_t targetUs) {
  jumpToUs_ = targetUs;
  jumpStartRealUs_ = clock_.realUs();
  jumpShownRealUs_ = jumpStartRealUs_;
  clock_.pause();
}

void SdlHost::finishJump() {
  clock_.setNow(jumpToUs_);
  jumpToUs_ = -1;
  if (jumpPicture_ != nullptr) window_.showPicture(jumpPicture_->pixels());
  jumpPicture_ = nullptr;
  if (!replayPaused_ && !paused()) clock_.resume();
  reopenAudio();
  updateTitle();
}

void SdlHost::reopenAudio() {
  // The sound places its tones by program time, which has jumped: it starts afresh.
  if (!audio_.isOpen()) return;
  audio_.close();
  std::string error;
  audio_.open(error);
  applySoundLevel();
}

void SdlHost::takeOver() {
  playback_->takenOver = true;
  replayPaused_ = false;
  stepping_ = false;
  clock_.setRate(ProgramClock::realRate);
  if (!paused()) clock_.resume();
  std::string where = "not recorded";
  if (recording_ != nullptr && !recording_->started()) {
    const std::time_t now = std::time(nullptr);
    const std::tm local = localTime(now);
    std::string error;
    where = recording_->start(local, error) ? "recorded as " + recording_->path() : "not recorded: " + error;
  }
  notify("you play on from here (" + where + ")");
}

bool SdlHost::playReplay(std::int64_t untilUs, bool idle, std::int64_t askedUs) {
  if (!playback_->difference.empty()) {
    if (!playback_->differenceShown) {
      // The watching stops where the recording parts from this build.
      playback_->differenceShown = true;
      replayPaused_ = true;
      clock_.pause();
      if (jumpToUs_ >= 0) {
        // A jump stops there, showing where it got to.
        jumpToUs_ = nowUs();
        finishJump();
      }
      notify("the recording does not match this build: " + playback_->difference);
      applySoundLevel();
    }
    return false;
  }
  if (jumpToUs_ >= 0) {
    // Straight to the next thing that happens: a key, the end, the wait's end or the target.
    const std::int64_t next = std::min({untilUs, playback_->nextKeyUs(), playback_->hostEndUs(), jumpToUs_});
    clock_.setNow(std::max(next, nowUs()));
    const std::int64_t realNow = clock_.realUs();
    if (realNow - jumpStartRealUs_ >= jumpQuietUs && realNow - jumpShownRealUs_ >= 100'000) {
      jumpShownRealUs_ = realNow;
      window_.setTitle(std::string(windowTitle) + " - " + playback_->titleLine(nowUs(), false) + ", on to " +
                       playback_->titleLine(jumpToUs_, false).substr(7 + playback_->speedText().size()));
    }
  }
  std::int64_t limit = idleKeyedUntilUs_ >= 0 ? idleKeyedUntilUs_ : std::min(nowUs(), untilUs);
  bool entered = false;
  while (playback_->nextKeyUs() <= limit) {
    const replay::KeyRecord& key = playback_->takeKey();
    platform_->enterKeyAt(key.key, key.atUs);
    if (idle && idleKeyedUntilUs_ < 0) {
      // A key poll's idle time ends at the poll after its first key: the keys up to then are its own.
      const std::int64_t from = platform_->waitFromUs();
      const std::int64_t step = std::max<std::int64_t>(askedUs - from, 1);
      idleKeyedUntilUs_ = from + (key.atUs - from + step - 1) / step * step;
      limit = idleKeyedUntilUs_;
    }
    entered = true;
  }
  const std::int64_t endUs = playback_->hostEndUs();
  if (endUs <= limit && playback_->nextKeyUs() > endUs) {
    // Where the recorded program's host ended it, or where the file stops short.
    clock_.pause();
    clock_.setNow(endUs);
    const replay::Replay& replay = playback_->replay();
    if (!replay.end) {
      notify("the replay stops short: played to its last whole line, line " + std::to_string(replay.lastLine));
    }
    throw ProgramEnd{playback_->hostEndStatus()};
  }
  if (jumpToUs_ >= 0 && nowUs() >= jumpToUs_) finishJump();
  return entered;
}

}  // namespace qx::sdl
