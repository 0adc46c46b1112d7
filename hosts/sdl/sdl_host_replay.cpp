// The window host watching a replay: its keys at their times, the speed, the pause and step, the jumps, the takeover.
#include <algorithm>
#include <ctime>

#include "hosts/sdl/sdl_host.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "platform/services/local_time.h"

namespace qx::sdl {

namespace {

// A jump that lasts longer than this shows how far it got.
constexpr std::int64_t jumpQuietUs = 500'000;

}  // namespace

void SdlHost::setPlayback(ReplayKeys* playback, PlaybackWatch* watch) {
  playback_ = playback;
  playbackWatch_ = watch;
  source_ = playback_ != nullptr ? static_cast<KeySource*>(playback_) : &playerKeys_;
  if (playback_ != nullptr) clock_.setRate(playback_->rate());
  updateTitle();
}

void SdlHost::showPicture(const GraphicsScreen& screen) {
  if (jumping()) {
    jumpPicture_ = &screen;
    return;
  }
  window_.showPicture(screen.pixels());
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
    playback_->stepping = false;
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
  } else if (key == "." && replayPaused_ && !playback_->jumping()) {
    playback_->stepping = true;
    if (!paused()) clock_.resume();
  } else if (key == scanKey(keys::cursorRightScan) && !playback_->jumping()) {
    jumpTo(now + ReplayKeys::jumpUs);
  } else if ((key == scanKey(keys::cursorLeftScan) || key == scanKey(keys::homeScan)) && !restartPending_) {
    // Back: the program runs again from its start to there, without pacing.
    restartPending_ = true;
    playback_->jump(0, playback_->backTo(now, key == scanKey(keys::homeScan)));
  } else if (key == "\r" && !playback_->jumping()) {
    takeOver();
  } else if (key == scanKey(keys::f8Scan) || key == "\x1b") {
    // The player stops watching: the window ends, as by its close button.
    endStatus_ = 0;
  }
  applySoundLevel();
  updateTitle();
}

void SdlHost::jumpTo(std::int64_t targetUs) {
  playback_->jump(nowUs(), targetUs);
  jumpStartRealUs_ = clock_.realUs();
  jumpShownRealUs_ = jumpStartRealUs_;
  clock_.pause();
}

void SdlHost::finishJump() {
  clock_.setNow(playback_->jumpToUs);
  playback_->jumpToUs = -1;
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
  playback_->takeOver();
  source_ = &playerKeys_;
  replayPaused_ = false;
  playback_->stepping = false;
  clock_.setRate(ProgramClock::realRate);
  if (!paused()) clock_.resume();
  std::string where = "not recorded";
  if (recording_ != nullptr && !recording_->started()) {
    const std::time_t now = std::time(nullptr);
    const std::tm local = qx::localTime(now);
    std::string error;
    where = recording_->start(local, error) ? "recorded as " + recording_->path() : "not recorded: " + error;
  }
  notify("you play on from here (" + where + ")");
}

bool SdlHost::playReplay(std::int64_t untilUs, bool idle, std::int64_t askedUs) {
  if (ReplayDifference* const differs = difference(); differs != nullptr && !differs->what.empty()) {
    if (!differs->shown) {
      // The watching stops where the recording parts from this build.
      differs->shown = true;
      replayPaused_ = true;
      clock_.pause();
      if (playback_->jumping()) {
        // A jump stops there, showing where it got to.
        playback_->jumpToUs = nowUs();
        finishJump();
      }
      notify("the recording does not match this build: " + differs->what);
      applySoundLevel();
    }
    return false;
  }
  if (playback_->jumping()) {
    // Straight to the next thing that happens: a key, the end, the wait's end or the target.
    const std::int64_t next = std::min({untilUs, playback_->nextKeyUs(), playback_->hostEndUs(), playback_->jumpToUs});
    clock_.setNow(std::max(next, nowUs()));
    const std::int64_t realNow = clock_.realUs();
    if (realNow - jumpStartRealUs_ >= jumpQuietUs && realNow - jumpShownRealUs_ >= 100'000) {
      jumpShownRealUs_ = realNow;
      window_.setTitle(std::string(windowTitle) + " - " + playback_->titleLine(nowUs(), false) + ", on to " +
                       playback_->titleLine(playback_->jumpToUs, false).substr(7 + playback_->speedText().size()));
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
  if (playback_->endsBy(limit)) {
    const std::int64_t endUs = playback_->hostEndUs();
    // Where the recorded program's host ended it, or where the file stops short.
    clock_.pause();
    clock_.setNow(endUs);
    const replay::Replay& replay = playback_->replay();
    if (playback_->stopsShort()) {
      notify("the replay stops short: played to its last whole line, line " + std::to_string(replay.lastLine));
    }
    throw ProgramEnd{playback_->endStatus()};
  }
  if (playback_->jumping() && nowUs() >= playback_->jumpToUs) finishJump();
  return entered;
}

}  // namespace qx::sdl
