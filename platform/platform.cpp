// The platform primitives on a host: the rules every host shares.
#include "platform/platform.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/files.h"
#include "platform/pacing.h"
#include "platform/program_end.h"
#include "platform/rounding.h"

namespace qx {

namespace {

constexpr int beepFrequencyHz = 800;
constexpr float beepDurationTicks = 4;

// Nothing of that name is there. A name that is there but cannot be opened or
// read (a directory, a loop of links, no permission) is not this.
bool noSuchFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

Platform::Platform(Host& host) : host_(host) {
  host_.attach(*this);
  startTime_ = host_.timeOfDay();
  rules_ = host_.rules();
}

void Platform::setGraphicsMode() { screen_.clear(); }

void Platform::clearScreen() {
  screen_.clear();
  host_.textChanged(0);
}

void Platform::printAt(int row, int column, std::string_view text, bool newline) {
  screen_.locate(row, column);
  print(text, newline);
}

void Platform::print(std::string_view text, bool newline) {
  const int firstRow = screen_.cursorRow();
  const int bells = screen_.print(text, newline);
  // The rows the text went on (a newline's move to the next row writes none there).
  const int lastRow = newline ? firstRow : screen_.cursorRow();
  if (lastRow < firstRow) host_.textChanged(0);  // scrolled or cleared
  for (int row = firstRow; row <= lastRow; ++row) host_.textChanged(row);
  for (int i = 0; i < bells; ++i) beep();
}

void Platform::printNumber2(int row, int column, float value) {
  std::string digits = std::to_string(roundHalfAway(value));
  if (digits.size() == 1) {
    digits = " " + digits;
  } else if (digits.size() > 2) {
    digits = "%" + digits;
  }
  printAt(row, column, digits, true);
}

void Platform::putSprite(int x, int y, SpriteView sprite) {
  try {
    screen_.putSprite(x, y, sprite);
  } catch (const SpriteOffScreen&) {
    throw FileError{fileErrors::illegalFunctionCall};
  }
}

void Platform::drawLine(int x1, int y1, int x2, int y2, int colour) { screen_.drawLine(x1, y1, x2, y2, colour); }

void Platform::setCursorVisible(bool on) { screen_.setCursorVisible(on); }

void Platform::moveCursorLeft() { screen_.moveCursorLeft(); }

void Platform::showPicture() {
  Pictures& pictures = *pictures_;
  if (flashUp_) {
    pictures.steady = screen_;
    steadyKept_ = true;
    return;
  }
  show(screen_);
  // Only a frame's picture comes back after a flash; outside a frame it is the
  // screen as it stands then. The picture just shown is kept as the shown
  // picture, and copied out only when a flash comes.
  steadyKept_ = pictureHeld_;
}

void Platform::showFlash() {
  Pictures& pictures = *pictures_;
  if (!flashUp_) {
    // The picture shown now is the one to come back to.
    if (steadyKept_) pictures.shown.copyTo(pictures.steady);
    flashUp_ = true;
    flashEndsUs_ = scheduleUs_ + pacing::flashShownUs;
    show(screen_);
    return;
  }
  if (waitingCount_ == waitingFlashCapacity) {
    // Never in play; the newest gives way, so the flashes do not pile up.
    pictures.waiting[(waitingFirst_ + waitingCount_ - 1) % waitingFlashCapacity] = screen_;
    return;
  }
  pictures.waiting[(waitingFirst_ + waitingCount_) % waitingFlashCapacity] = screen_;
  ++waitingCount_;
}

void Platform::endFlash() {
  Pictures& pictures = *pictures_;
  if (waitingCount_ > 0) {
    show(pictures.waiting[waitingFirst_]);
    waitingFirst_ = (waitingFirst_ + 1) % waitingFlashCapacity;
    --waitingCount_;
    flashEndsUs_ = scheduleUs_ + pacing::flashShownUs;
    return;
  }
  flashUp_ = false;
  show(steadyKept_ ? pictures.steady : screen_);
}

void Platform::show(GraphicsScreen& picture) {
  pictures_->shown.show(picture);
  host_.showPicture(picture);
}

void Platform::passTime(std::int64_t untilUs, bool idle) {
  untilUs = std::max(untilUs, scheduleUs_);
  if (untilUs > scheduleUs_) {
    runWait(untilUs, idle);
    return;
  }
  // A wait that lasts no time (a frame whose tones took its time) takes no
  // key, and an end the host asks for in it comes at the next wait that lasts,
  // where a replay can meet it.
  try {
    runWait(untilUs, false);
  } catch (const ProgramEnd& end) {
    if (!hostEnd_) hostEnd_ = end;
    inWait_ = false;
  }
}

void Platform::runWait(std::int64_t untilUs, bool idle) {
  // A host may idle past untilUs, so not while a flash waits for its end, nor
  // when held keys wait in the keyboard.
  const bool keysEntered = beginWait(untilUs, idle && !flashUp_);
  while (flashUp_ && flashEndsUs_ <= untilUs) {
    hostWait(flashEndsUs_);
    scheduleUs_ = flashEndsUs_;
    endFlash();
  }
  if (!waitOpenEnded_ || keysEntered) {
    hostWait(untilUs);
    endWait(untilUs);
    return;
  }
  host_.idleUntilUs(untilUs);
  if (waitKeyed_) {
    endWait(waitToUs_);
    return;
  }
  // No key came: the idle time ends at a poll, as polling all along would have.
  const std::int64_t step = untilUs - waitFromUs_;
  const std::int64_t lateUs = std::max<std::int64_t>(host_.nowUs() - untilUs, 0);
  endWait(untilUs + (lateUs + step - 1) / step * step);
}

bool Platform::beginWait(std::int64_t untilUs, bool openEnded) {
  inWait_ = true;
  waitFromUs_ = scheduleUs_;
  waitToUs_ = untilUs;
  waitKeyed_ = false;
  waitOpenEnded_ = openEnded && untilUs > waitFromUs_;
  if (hostEnd_ && untilUs > waitFromUs_) {
    const ProgramEnd end = *hostEnd_;
    hostEnd_.reset();
    throw end;
  }
  // A wait that lasts no time takes no key.
  if (heldKeys_.empty() || untilUs <= waitFromUs_) return false;
  waitOpenEnded_ = false;
  std::vector<std::string> keys = std::move(heldKeys_);
  heldKeys_.clear();
  for (const std::string& key : keys) enterKey(key);
  return true;
}

void Platform::hostWait(std::int64_t untilUs) {
  if (watcher_ != nullptr) {
    for (std::int64_t atUs = (scheduleUs_ / timelineSecondUs + 1) * timelineSecondUs; atUs < untilUs;
         atUs += timelineSecondUs) {
      host_.waitUntilUs(atUs);
      scheduleUs_ = atUs;
      watcher_->secondReached(atUs);
    }
  }
  host_.waitUntilUs(untilUs);
}

void Platform::endWait(std::int64_t reachedUs) {
  scheduleUs_ = reachedUs;
  inWait_ = false;
  if (watcher_ != nullptr) watcher_->waitEnded(waitFromUs_, reachedUs);
}

std::int64_t Platform::entryTimeUs(std::int64_t wantedUs) const {
  if (!inWait_) return scheduleUs_;
  std::int64_t atUs = std::max({wantedUs, waitFromUs_ + 1, lastEntryUs_});
  if (!waitOpenEnded_ || waitKeyed_) atUs = std::min(atUs, waitToUs_);
  return atUs;
}

void Platform::enterKeyAt(const std::string& key, std::int64_t wantedUs) {
  if (key.empty()) return;
  if (!inWait_ || (!waitOpenEnded_ && waitToUs_ <= waitFromUs_)) {
    if (!keysBetweenWaitsAtOnce_) {
      heldKeys_.push_back(key);
      return;
    }
    if (watcher_ != nullptr) watcher_->keyEntered(scheduleUs_, key);
    keyboard_.press(key);
    return;
  }
  const std::int64_t atUs = entryTimeUs(wantedUs);
  if (waitOpenEnded_ && !waitKeyed_) {
    // The idle time ends at the first poll at or after the key, as polling would have found it.
    const std::int64_t step = waitToUs_ - waitFromUs_;
    waitToUs_ = waitFromUs_ + (atUs - waitFromUs_ + step - 1) / step * step;
    waitKeyed_ = true;
  }
  lastEntryUs_ = atUs;
  if (watcher_ != nullptr) watcher_->keyEntered(atUs, key);
  keyboard_.press(key);
}

void Platform::pumpHost() {
  try {
    host_.pumpInput();
  } catch (const ProgramEnd& end) {
    // Only inside a wait may the host end the program: there the game stands still.
    if (!hostEnd_) hostEnd_ = end;
  }
}

TimeOfDay Platform::timeOfDay() const {
  // Seconds rounded to the nearest whole second, as the clock reports them.
  const std::int64_t start = startTime_.hours * 3600 + startTime_.minutes * 60 + startTime_.seconds;
  const std::int64_t now = (start + (scheduleUs_ + 500'000) / 1'000'000) % 86400;
  return {static_cast<int>(now / 3600), static_cast<int>(now / 60 % 60), static_cast<int>(now % 60)};
}

std::string Platform::pollKey() {
  pumpHost();
  return keyboard_.poll();
}

void Platform::flushKeyBuffer() {
  pumpHost();
  keyboard_.flush();
}

void Platform::armEventKey(EventKey key, std::function<void()> handler) { keyboard_.arm(key, std::move(handler)); }

void Platform::checkPoint() {
  pumpHost();
  keyboard_.checkPoint();
}

std::string Platform::waitForKey(KeyWait kind) {
  pictureHeld_ = false;
  for (;;) {
    checkPoint();
    // Again at every poll: an F1 that ran at the check point asked its own questions.
    setKeyWait(kind);
    std::string key = pollKey();
    if (!key.empty()) return key;
    showPicture();
    passTime(scheduleUs_ + pacing::keyPollIntervalMs * pacing::usPerMs, true);
  }
}

void Platform::setKeyWait(KeyWait kind) {
  if (kind == keyWait_) return;
  // Keystrokes of play that no frame took (a paddle key's repeats through the
  // miss tones, or before F1) are play's: the prompt that ends it waits for
  // keys of its own, or takes those typed after F1 for it.
  if (isPlay(keyWait_) && !isPlay(kind) && rules_ == MachineRules::current) keyboard_.dropTypedBeforeEvent();
  if (!isPlay(keyWait_) && isPlay(kind)) keyboard_.beginMoment();
  keyWait_ = kind;
  host_.keyWaitChanged(kind);
}

void Platform::playTone(int frequencyHz, float durationTicks) {
  std::int64_t startUs = scheduleUs_;
  if (startUs < toneEndUs_) {
    waitUntil(toneEndUs_);
    // The tone follows the last one without a gap, however late the wait woke.
    startUs = toneEndUs_;
  }
  const auto durationUs =
      static_cast<std::int64_t>(static_cast<double>(durationTicks) * 1e6 / pacing::clockTicksPerSecond + 0.5);
  toneEndUs_ = startUs + durationUs;
  host_.startTone(frequencyHz, durationTicks, startUs, durationUs);
}

void Platform::beep() { playTone(beepFrequencyHz, beepDurationTicks); }

void Platform::frameBegins() {
  betweenPoints_ = false;
  host_.frameBegins();
  frameStartUs_ = scheduleUs_;
  pictureHeld_ = true;
}

void Platform::frameDelay(int delayTurns) {
  // Program time stands still while the game computes, so what has passed of
  // the frame so far is its waits for tones; the frame's own work comes on top.
  const std::int64_t frameMs = pacing::frameWorkMs + static_cast<std::int64_t>(delayTurns) * pacing::delayTurnMs;
  // Under the first rules the frame counted from its start, a wait for a tone inside it.
  const std::int64_t fromUs = rules_ == MachineRules::current ? scheduleUs_ : frameStartUs_;
  waitUntil(fromUs + frameMs * pacing::usPerMs);
}

void Platform::pause(int turns) {
  // The game pauses only after a miss: no frame runs until the next point's.
  betweenPoints_ = true;
  pictureHeld_ = false;
  waitUntil(scheduleUs_ + static_cast<std::int64_t>(turns) * pacing::delayTurnMs * pacing::usPerMs);
}

void Platform::waitUntil(std::int64_t untilUs) {
  if (!pictureHeld_) showPicture();
  passTime(untilUs, false);
}

void Platform::loadScreenImage(const std::string& fileName, std::span<std::uint8_t> buffer) {
  // Only a name that is not in the working directory at all is looked for in
  // the data directory; there, too, no such file is error 53.
  const std::string path = noSuchFile(fileName) ? host_.dataDirectory() + "/" + fileName : fileName;
  imagePathRead_ = path;
  loadImageFile(path, buffer);
}

void Platform::stopWithError(int number) {
  const std::string line = fileErrorMessage(number) + " in line " + std::to_string(titleLoadLine);
  print(line, true);
  // The message is the last picture, whatever flash was up.
  flashUp_ = false;
  waitingCount_ = 0;
  showPicture();
  std::fprintf(stderr, "%s\n", line.c_str());
  host_.programEnds(1, line);
  throw ProgramEnd{1};
}

Platform::State Platform::saveState() {
  Pictures& pictures = *pictures_;
  State state;
  state.screen = screen_;
  state.shown = pictures.shown.picture();
  state.keyboard = keyboard_.save();
  state.random = random_.state();
  state.pictureHeld = pictureHeld_;
  state.steadyKept = steadyKept_;
  state.toneEndUs = toneEndUs_;
  state.frameStartUs = frameStartUs_;
  state.keyWait = keyWait_;
  state.scheduleUs = scheduleUs_;
  state.lastEntryUs = lastEntryUs_;
  state.heldKeys = heldKeys_;
  state.imagePathRead = imagePathRead_;
  state.startTime = startTime_;
  return state;
}

void Platform::restoreState(const State& state) {
  Pictures& pictures = *pictures_;
  // The shown picture first, so that it no longer watches the screen as the screen changes.
  pictures.shown.keep(state.shown);
  screen_ = state.screen;
  flashUp_ = false;
  waitingFirst_ = 0;
  waitingCount_ = 0;
  keyboard_.restore(state.keyboard);
  random_.setState(state.random);
  pictureHeld_ = state.pictureHeld;
  steadyKept_ = state.steadyKept;
  toneEndUs_ = state.toneEndUs;
  frameStartUs_ = state.frameStartUs;
  scheduleUs_ = state.scheduleUs;
  lastEntryUs_ = state.lastEntryUs;
  heldKeys_ = state.heldKeys;
  imagePathRead_ = state.imagePathRead;
  startTime_ = state.startTime;
  inWait_ = false;
  if (keyWait_ != state.keyWait) {
    keyWait_ = state.keyWait;
    host_.keyWaitChanged(keyWait_);
  }
  host_.textChanged(0);
  host_.showPicture(pictures.shown.picture());
}

void Platform::leaveProgram() {
  host_.programEnds(0, {});
  throw ProgramEnd{0};
}

}  // namespace qx
