// The window watching a replay: its keys at their times, the speed, the pause and step, the jumps, the takeover.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "hosts/sdl/window_replay.h"

#include "hosts/sdl/sdl_host.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "platform/services/local_time.h"

namespace qx::sdl {

namespace {

// A jump that lasts longer than this shows how far it got.
constexpr std::int64_t jumpQuietUs = 500'000;
// A step on a screen that stands still ends after this much program time.
constexpr std::int64_t stepLongestUs = 100'000;
// A scan runs on to this much past the replay's end, which it meets first.
constexpr std::int64_t scanPastEndUs = 1'000'000;
// A serve back pressed within this much of one goes to the one before it.
constexpr std::int64_t serveLeewayUs = 1'500'000;
// The seek bar stays this long after the pointer moved or a seek.
constexpr std::int64_t seekBarShownUs = 3'000'000;
// Over the held last picture.
constexpr const char* endNotice = "End of the replay\nLeft: 10 s back  Home: from the start  Esc: close";
// A watcher further than this behind a live match jumps on to this much behind it.
constexpr std::int64_t liveCatchUpUs = 3'000'000;
constexpr std::int64_t liveBehindUs = 1'000'000;
// A live wait holds this close to where the lines known end.
constexpr std::int64_t liveMarginUs = 2'000;

}  // namespace

bool WindowReplay::quiet() const { return paused_ || keys_.jumping() || host_.clock_.rate() != ProgramClock::realRate; }

bool WindowReplay::sounds() const { return !keys_.jumping() && host_.clock_.rate() == ProgramClock::realRate; }

bool WindowReplay::saysQuietly() const { return keys_.jumping() || host_.clock_.rate() > ProgramClock::realRate; }

bool WindowReplay::steers(const std::string& key) {
  this->key(key);
  return true;
}

WindowMode::Turn WindowReplay::turn(std::int64_t untilUs, bool idle, std::int64_t askedUs, bool& inputArrived) {
  inputArrived |= play(untilUs, idle, askedUs);
  if (!keys_.jumping()) return Turn::on;
  // A jump: program time goes straight on, nothing shown, nothing sounded.
  const std::int64_t now = host_.nowUs();
  return now >= untilUs || (idle && inputArrived && now >= askedUs) ? Turn::done : Turn::again;
}

void WindowReplay::waitEnds(std::int64_t untilUs, bool idle, std::int64_t askedUs) {
  play(untilUs, idle, askedUs);
  waitEnded();
}

std::string WindowReplay::title(const std::string&, const std::string&, std::string& fullScreenLine,
                                std::int64_t nowUs) {
  showSeekBar();
  fullScreenLine = titleLine(nowUs);
  titleSecond_ = nowUs / 1'000'000;
  return std::string(windowTitle) + " - " + fullScreenLine;
}

void WindowReplay::pictureShown(const Pixels& shown) {
  if (shown != host_.window_.newestPicture()) shownSinceStep_ = keys_.stepping;
}

std::string WindowReplay::titleLine(std::int64_t nowUs) const {
  if (scanning_) {
    const auto percent = static_cast<int>(keys_.jumpProgress(nowUs) * 100);
    return "replay: finding the points " + std::to_string(std::clamp(percent, 0, 100)) + " %";
  }
  if (keys_.jumping())
    return "replay: on to " + ReplayKeys::timeText(keys_.jumpToUs) + " / " + ReplayKeys::timeText(keys_.lengthUs());
  return keys_.titleLine(nowUs, paused_ || ended_);
}

bool WindowReplay::holdsPicture(const GraphicsScreen& screen) {
  if (!keys_.jumping()) return false;
  jumpPicture_ = &screen;
  return true;
}

bool WindowReplay::restarts() {
  if (!restartPending_) return false;
  restartPending_ = false;
  if (ended_) {
    ended_ = false;
    host_.clearNotice();
  }
  // The last run's pictures are gone with it.
  jumpPicture_ = nullptr;
  resume_ = snapshots_ != nullptr ? snapshots_->before(keys_.jumpToUs) : nullptr;
  const std::int64_t fromUs = resume_ != nullptr ? resume_->atUs : 0;
  keys_.restartAt(resume_ != nullptr ? resume_->replayKey : 0);
  keys_.jumpFromUs = fromUs;
  host_.clock_.pause();
  host_.clock_.setNow(fromUs);
  jumpStartRealUs_ = host_.clock_.realUs();
  return true;
}

void WindowReplay::endedHere() {
  if (watch_ != nullptr) watch_->endIsTheReplays(false);
}

void WindowReplay::waitEnded() {
  if (!keys_.stepping) return;
  // One picture on: held again at the wait after it, the picture shown at once.
  if (!shownSinceStep_ && host_.nowUs() - stepFromUs_ < stepLongestUs) return;
  keys_.stepping = false;
  shownSinceStep_ = false;
  host_.clock_.pause();
  host_.window_.freeze();
  host_.applySoundLevel();
  host_.updateTitle();
}

void WindowReplay::key(const std::string& key) {
  const std::int64_t now = host_.nowUs();
  // At the end only the way back and the close are left; while the points are found, the pause, the speed and
  // the close.
  const bool back = key == scanKey(keys::cursorLeftScan) || key == scanKey(keys::homeScan);
  const bool close = key == scanKey(keys::f8Scan) || key == "\x1b";
  const bool settings = key == " " || key == "+" || key == "=" || key == "-";
  if ((ended_ && !back && !close && key != "<") || (scanning_ && !close && !settings)) return;
  if (key == " ") {
    paused_ = !paused_;
    keys_.stepping = false;
    if (paused_) {
      host_.clock_.pause();
      host_.window_.freeze();
    } else if (!host_.paused()) {
      host_.clock_.resume();
    }
  } else if (key == "+" || key == "=") {
    keys_.faster();
    host_.clock_.setRate(keys_.rate());
  } else if (key == "-") {
    keys_.slower();
    host_.clock_.setRate(keys_.rate());
  } else if (key == "." && paused_ && !keys_.jumping()) {
    keys_.stepping = true;
    shownSinceStep_ = false;
    stepFromUs_ = now;
    if (!host_.paused()) host_.clock_.resume();
  } else if (key == scanKey(keys::cursorRightScan)) {
    // Each press is a jump: one during a jump takes it on further.
    // A live match only as far as it is known.
    if (keys_.jumping()) {
      keys_.jumpToUs = std::min(keys_.jumpToUs + ReplayKeys::jumpUs, std::max(keys_.jumpToUs, keys_.knownUpToUs()));
    } else if (const std::int64_t to = std::min(now + ReplayKeys::jumpUs, keys_.knownUpToUs()); to > now) {
      jumpTo(to);
    }
  } else if (back && !restartPending_) {
    // Back: the program runs again from the nearest snapshot before there (or its start), without pacing.
    restartPending_ = true;
    keys_.jump(0, keys_.backTo(now, key == scanKey(keys::homeScan)));
  } else if ((key == "<" || key == ">") && snapshots_ != nullptr && !restartPending_) {
    // Shift+, and Shift+.: the serve before, the serve after.
    const std::int64_t serveUs = key == "<" ? snapshots_->serveBefore(now, serveLeewayUs) : snapshots_->serveAfter(now);
    if (serveUs >= 0) seek(serveUs);
    seekBarUntilRealUs_ = host_.clock_.realUs() + seekBarShownUs;
  } else if (key == "\r" && !keys_.jumping() && !keys_.fedLive()) {
    // A match watched is the players' own: nobody takes it over.
    takeOver();
  } else if (key == scanKey(keys::f8Scan) || key == "\x1b") {
    // The player stops watching: the window ends, as by its close button.
    host_.endStatus_ = 0;
  }
  host_.applySoundLevel();
  host_.updateTitle();
}

void WindowReplay::seek(std::int64_t toUs) {
  if (scanning_ || restartPending_) return;
  toUs = std::clamp<std::int64_t>(toUs, 0, keys_.lengthUs());
  const std::int64_t now = host_.nowUs();
  if (toUs > now && !ended_) {
    if (keys_.jumping()) {
      keys_.jumpToUs = toUs;
    } else {
      jumpTo(toUs);
    }
  } else {
    restartPending_ = true;
    keys_.jump(0, toUs);
  }
  host_.applySoundLevel();
  host_.updateTitle();
}

void WindowReplay::pointer(int x, int y, int button) {
  if (scanning_) return;
  const double share = host_.window_.seekBarShare(x, y, dragging_);
  seekBarUntilRealUs_ = host_.clock_.realUs() + seekBarShownUs;
  if (button > 0 && share >= 0) {
    dragging_ = true;
    dragShare_ = share;
  } else if (dragging_ && share >= 0) {
    dragShare_ = share;
    if (button < 0) {
      dragging_ = false;
      seek(static_cast<std::int64_t>(share * static_cast<double>(keys_.lengthUs())));
    }
  }
  showSeekBar();
}

void WindowReplay::showSeekBar() {
  const bool shown =
      !scanning_ && !keys_.takenOver && (paused_ || ended_ || dragging_ || host_.clock_.realUs() < seekBarUntilRealUs_);
  const double length = static_cast<double>(std::max<std::int64_t>(keys_.lengthUs(), 1));
  std::vector<double> marks;
  if (shown && snapshots_ != nullptr) {
    for (const std::int64_t us : snapshots_->servesUs()) marks.push_back(static_cast<double>(us) / length);
  }
  const std::int64_t atUs = keys_.jumping() ? keys_.jumpToUs : host_.nowUs();
  host_.window_.showSeekBar(shown, dragging_ ? dragShare_ : static_cast<double>(atUs) / length, marks);
}

void WindowReplay::scan(RunSnapshots& snapshots, bool readThrough) {
  snapshots_ = &snapshots;
  if (!readThrough) return;
  scanning_ = true;
  // Past the end, which comes first and ends the scan.
  jumpTo(keys_.lengthUs() + scanPastEndUs);
  host_.updateTitle();
}

bool WindowReplay::scanEnds() {
  if (!scanning_) return false;
  // From the start again: the program ends, as for a jump back.
  scanning_ = false;
  restartPending_ = true;
  // A clip is shown from its show time: on there at once.
  keys_.jump(0, keys_.replay().header.showFromUs);
  return true;
}

void WindowReplay::holdOwnEnd(int status) {
  host_.clock_.setNow(host_.platform_ != nullptr ? host_.platform_->programTimeUs() : host_.nowUs());
  holdEnd(status);
}

void WindowReplay::holdEnd(int status) {
  if (scanEnds()) return;
  host_.clock_.pause();
  if (keys_.jumping()) {
    // A jump past the end lands there.
    keys_.jumpToUs = host_.nowUs();
    finishJump();
    host_.clock_.pause();
  }
  ended_ = true;
  keys_.stepping = false;
  host_.window_.freeze();
  if (watch_ != nullptr) watch_->compareEndNow(status);
  std::string notice = endNotice;
  if (const std::optional<std::string> stopped = keys_.takeEndMessage()) notice += "\n(" + *stopped + ")";
  if (watch_ != nullptr && !watch_->difference().what.empty()) {
    watch_->difference().shown = true;
    notice += "\nThe recording does not match this build";
    std::fprintf(stderr, "quorvix: the recording does not match this build: %s\n", watch_->difference().what.c_str());
  }
  host_.showNotice(notice, 0, NoticePlace::middle);
  host_.applySoundLevel();
  host_.updateTitle();
}

void WindowReplay::takeInLive() {
  if (!keys_.fedLive()) return;
  keys_.takeInLive();
  if (const std::optional<std::string> ended = keys_.feed()->takeEndMessage()) host_.notify(*ended);
  if (const std::string hold = keys_.feed()->holdText(); hold != liveTold_) {
    liveTold_ = hold;
    if (!hold.empty()) host_.notify(hold);
  }
}

bool WindowReplay::holds(std::int64_t untilUs, bool&) {
  if (!keys_.fedLive()) return false;
  takeInLive();
  const std::int64_t knownUs = keys_.knownUpToUs();
  if (knownUs == ReplayKeys::never || keys_.jumping() || restartPending_) {
    holdLive(false);
    return false;
  }
  const std::int64_t now = host_.nowUs();
  if (knownUs - now > liveCatchUpUs && !paused_ && !keys_.stepping) {
    // Come late: on at speed to a little behind the players.
    holdLive(false);
    jumpTo(knownUs - liveBehindUs);
    return false;
  }
  // A wait whose end is past what is known stops where it is known (a key of a later time may still come),
  // held a little before that point is reached, so that the clock never runs past it.
  if (untilUs > knownUs && now + liveMarginUs >= knownUs) {
    holdLive(true);
    host_.clock_.setNow(std::max(knownUs, host_.platform_ != nullptr ? host_.platform_->waitFromUs() : 0));
  } else {
    holdLive(false);
  }
  return liveHeld_;
}

void WindowReplay::holdLive(bool hold) {
  if (hold == liveHeld_) return;
  liveHeld_ = hold;
  if (hold) {
    host_.clock_.pause();
  } else if (!paused_ && !host_.paused() && !keys_.jumping()) {
    host_.clock_.resume();
  }
  host_.applySoundLevel();
}

void WindowReplay::jumpTo(std::int64_t targetUs) {
  keys_.jump(host_.nowUs(), targetUs);
  jumpStartRealUs_ = host_.clock_.realUs();
  jumpShownRealUs_ = jumpStartRealUs_;
  host_.clock_.pause();
}

void WindowReplay::finishJump() {
  host_.clock_.setNow(keys_.jumpToUs);
  keys_.jumpToUs = -1;
  if (jumpPicture_ != nullptr) host_.window_.showPicture(jumpPicture_->pixels());
  jumpPicture_ = nullptr;
  if (!paused_ && !host_.paused()) host_.clock_.resume();
  host_.reopenAudio();
  host_.updateTitle();
}

void WindowReplay::takeOver() {
  keys_.takeOver();
  host_.mode_ = &host_.local_;
  // The keys held go by the real clock until now, and by program time from now on.
  host_.input_.releaseAll();
  paused_ = false;
  keys_.stepping = false;
  host_.clock_.setRate(ProgramClock::realRate);
  if (!host_.paused()) host_.clock_.resume();
  std::string where = "not recorded";
  if (host_.recording_ != nullptr && !host_.recording_->started()) {
    const std::time_t now = std::time(nullptr);
    const std::tm local = qx::localTime(now);
    std::string error;
    where =
        host_.recording_->start(local, error) ? "recorded as " + host_.recording_->path() : "not recorded: " + error;
  }
  host_.notify("you play on from here (" + where + ")");
}

bool WindowReplay::play(std::int64_t untilUs, bool idle, std::int64_t askedUs) {
  // Held at the end; or the program is about to end for a jump back, which nothing here may land first.
  if (ended_ || restartPending_) return false;
  if (ReplayDifference* const differs = watch_ != nullptr ? &watch_->difference() : nullptr;
      differs != nullptr && !differs->what.empty()) {
    if (!differs->shown) {
      // The watching stops where the recording parts from this build (a scan too: its serves so far are kept).
      differs->shown = true;
      scanning_ = false;
      paused_ = true;
      host_.clock_.pause();
      if (keys_.jumping()) {
        // A jump stops there, showing where it got to.
        keys_.jumpToUs = host_.nowUs();
        finishJump();
      }
      host_.notify("the recording does not match this build: " + differs->what);
      host_.applySoundLevel();
    }
    return false;
  }
  takeInLive();
  if (keys_.jumping()) {
    // Straight to the next thing that happens: a key, the end, the wait's end or the target.
    const std::int64_t next = std::min({untilUs, keys_.nextKeyUs(), keys_.hostEndUs(), keys_.jumpToUs});
    host_.clock_.setNow(std::max(next, host_.nowUs()));
    const std::int64_t realNow = host_.clock_.realUs();
    if (scanning_ && realNow - jumpShownRealUs_ >= 100'000) {
      jumpShownRealUs_ = realNow;
      host_.updateTitle();
    } else if (realNow - jumpStartRealUs_ >= jumpQuietUs && realNow - jumpShownRealUs_ >= 100'000) {
      jumpShownRealUs_ = realNow;
      host_.window_.setTitle(std::string(windowTitle) + " - " + keys_.titleLine(host_.nowUs(), false) + ", on to " +
                             ReplayKeys::timeText(keys_.jumpToUs));
    }
  }
  std::int64_t limit = idleKeyedUntilUs_ >= 0 ? idleKeyedUntilUs_ : std::min(host_.nowUs(), untilUs);
  // A live match's keys only as far as its lines are known.
  limit = std::min(limit, keys_.knownUpToUs());
  const bool entered = keys_.nextKeyUs() <= limit;
  if (entered && idle && idleKeyedUntilUs_ < 0) {
    // A key poll's idle time ends at the poll after its first key: the keys up to then are its own.
    const std::int64_t from = host_.platform_->waitFromUs();
    const std::int64_t step = std::max<std::int64_t>(askedUs - from, 1);
    idleKeyedUntilUs_ = from + (keys_.nextKeyUs() - from + step - 1) / step * step;
    limit = idleKeyedUntilUs_;
  }
  keys_.enterUpTo(*host_.platform_, host_.nowUs(), limit);
  if (keys_.endsBy(limit)) {
    // Where the recorded program's host ended it, or where the file stops short: held there (a match watched
    // live ends the window with it).
    host_.clock_.setNow(keys_.hostEndUs());
    if (keys_.fedLive()) {
      host_.clock_.pause();
      if (const std::optional<std::string> stopped = keys_.takeEndMessage()) host_.notify(*stopped);
      throw ProgramEnd{keys_.endStatus()};
    }
    holdEnd(keys_.endStatus());
    return entered;
  }
  if (keys_.jumping() && host_.nowUs() >= keys_.jumpToUs) finishJump();
  return entered;
}

}  // namespace qx::sdl
