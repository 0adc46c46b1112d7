// The window host: waits, the pause, the notices, the window's end, and the error stop.
#include "hosts/sdl/sdl_host.h"
#include "platform/services/local_time.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <thread>

#include "hosts/sdl/end_signals.h"
#include "hosts/sdl/messages.h"
#include "hosts/sdl/quiet_stderr.h"
#include "platform/keyboard.h"
#include "platform/pacing.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "platform/services/data_directory.h"
#include "platform/services/file_service.h"
#include "platform/services/own_keys.h"

namespace qx::sdl {

namespace {

// The longest a key poll's idle time lasts without input.
constexpr std::int64_t longestIdleUs = 1'000'000;
// The longest any sleep lasts when an end signal cannot wake it: how soon it is seen.
constexpr int signalCheckMs = 40;
// The longest any sleep lasts otherwise.
constexpr int longestSleepMs = 1'000;
// How long a line stays in the window's title and on the picture.
constexpr std::int64_t noticeUs = noticeShownUs;
// The focus away this long pauses the game.
constexpr std::int64_t focusAwayUs = 200'000;
// The game's own asking for input while it computes reaches the window system at most this often.
constexpr std::int64_t pumpEveryUs = 2'000;
// Sleeps shorter than this are timed precisely (events wait until after them).
constexpr std::int64_t preciseSleepUs = 2'000;

}  // namespace

SdlHost::SdlHost(const Settings& settings) : settings_(settings) {}

SdlHost::~SdlHost() { close(); }

bool SdlHost::open(std::string& error) {
  // A window among others: the desktop's compositor stays on; the sound
  // server shows the game by its name.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_APP_NAME, windowTitle);
  // The host notes the end signals itself; its waits see them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const bool signalsWake = wakeOnEndSignals([] {
    SDL_Event wake{};
    wake.type = SDL_USEREVENT;
    SDL_PushEvent(&wake);
  });
  sleepCapMs_ = signalsWake ? longestSleepMs : signalCheckMs;
  bool started = false;
  {
    QuietStandardError quiet;
    started = SDL_Init(SDL_INIT_VIDEO) == 0;
  }
  if (!started) {
    error = std::string("no display available (") + SDL_GetError() + ")";
    return false;
  }
  videoStarted_ = true;
  // Without a display SDL falls back to drawing off screen; that is no window
  // for a player (unless asked for by name).
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
      (asked == nullptr || SDL_strcmp(asked, driver) != 0)) {
    error = "no display available (is DISPLAY or WAYLAND_DISPLAY set?)";
    close();
    return false;
  }
  if (!window_.open(error)) {
    close();
    return false;
  }
  std::string audioError;
  if (!audio_.open(audioError)) {
    warning("no audio device (" + audioError + "); the game runs silently");
  }
  applySoundLevel();
  input_.open();
  input_.useOwnKeys(settings_.keysPlayer1, settings_.keysPlayer2);
  std::string written;
  if (!readPauseKey(settings_.keyPause, pauseKey_, written)) pauseKey_.clear();
  softFlashes_.setOn(settings_.softFlashes == SoftFlashesChoice::on);
  if (observer_ != nullptr) observer_->opened(window_.rendererKind());
  return true;
}

void SdlHost::showSoftly(const GraphicsScreen& screen) {
  const bool flash = platform_ != nullptr && platform_->showsFlash();
  const Pixels* shown =
      softFlashes_.show(screen.pixels(), flash, platform_ != nullptr ? platform_->programTimeUs() : 0);
  if (shown == nullptr) return;
  // A step of a watched replay runs on to a new picture.
  if (watching() && *shown != window_.newestPicture()) replay_->pictureShown();
  window_.showPicture(*shown);
}

void SdlHost::close() {
  reportScreenshots(true);
  if (window_.sizeSettledAtEnd()) tell(WindowChange::windowSize);
  if (observer_ != nullptr) {
    observer_->closed(nowUs(), presents());
    observer_ = nullptr;
  }
  audio_.close();
  input_.close();
  const bool windowGone = window_.destroyed(false);
  window_.close();
  if (videoStarted_) {
    // SDL's own messages to a window that another program destroyed are
    // answered with errors that SDL would take only once it has handed them
    // back to Xlib, which ends the program on them: then SDL's video is left
    // to the program's end.
    if (!windowGone) SDL_Quit();
    videoStarted_ = false;
  }
}

// ---- Time and waiting ----------------------------------------------------

void SdlHost::run(std::int64_t untilUs, bool idle) {
  const std::int64_t askedUs = untilUs;
  if (replay_ != nullptr) replay_->waitBegins();
  // A key poll's idle time lasts until input arrives: a waiting prompt sleeps.
  if (idle) untilUs = std::max(untilUs, nowUs() + longestIdleUs);
  bool inputArrived = false;
  for (;;) {
    SDL_Event event;
    // A jump runs through the waits without pacing: events a few times a frame's length.
    if (!jumping() || clock_.realUs() - lastPumpRealUs_ >= 20'000) {
      lastPumpRealUs_ = clock_.realUs();
      while (SDL_PollEvent(&event)) inputArrived |= handleEvent(event);
      endIfAsked();
      input_.deliverRepeats(inputUs());
      housekeeping();
    }
    if (watching()) {
      inputArrived |= replay_->play(untilUs, idle, askedUs);
      if (jumping()) {
        // A jump: program time goes straight on, nothing shown, nothing sounded.
        const std::int64_t now = nowUs();
        if (now >= untilUs || (idle && inputArrived && now >= askedUs)) return;
        continue;
      }
    }
    if (paused() || replayHolds()) {
      // Program time stands still; only the window is drawn again when it needs it.
      audio_.idle(nowUs());
      window_.redrawIfNeeded();
      // Online, the other side hears that this one is still there.
      if (online_ != nullptr) {
        online_->session().poll();
        online_->tell();
      }
      if (SDL_WaitEventTimeout(&event, sleepLimitMs()) != 0) handleEvent(event);
      continue;
    }
    if (online_ != nullptr && online_->step(untilUs, inputArrived)) {
      // Held for the other side, as in a pause: the window drawn, the session taken in often.
      window_.presentIfDue(nowUs(), untilUs, true);
      const int sleepMs = online_->quiet() ? 20 : 1;
      if (SDL_WaitEventTimeout(&event, std::min(sleepMs, sleepLimitMs())) != 0) inputArrived |= handleEvent(event);
      continue;
    }
    std::int64_t now = nowUs();
    audio_.idle(now);
    window_.presentIfDue(now, untilUs, false);
    now = nowUs();
    if (observer_ != nullptr) observer_->waited(now, presents());
    if (now >= untilUs) {
      if (watching()) {
        replay_->play(untilUs, idle, askedUs);
        replay_->waitEnded();
      }
      // Far behind: the clock slips, and the frames to come keep their pace.
      if (!idle && now - untilUs > pacing::longestLagUs) clock_.slip(now - untilUs);
      return;
    }
    if (idle && inputArrived && now >= askedUs) return;

    std::int64_t wakeUs = untilUs;
    const std::int64_t presentUs = window_.nextPresentUs(now, untilUs);
    if (presentUs >= 0) wakeUs = std::min(wakeUs, std::max(now, presentUs));
    const std::int64_t repeatUs = input_.nextRepeatUs();
    if (repeatUs >= 0) wakeUs = std::min(wakeUs, repeatUs);
    wakeUs = std::min(wakeUs, source_->nextEventUs());
    // Online, the other side hears often how far this one has sent.
    if (onlinePlaying()) wakeUs = std::min(wakeUs, now + online::sentUpToStepUs);
    if (wakeUs <= now) continue;

    // The real time to the wake (a replay's speed runs program time faster or slower).
    const std::int64_t realToWakeUs = (wakeUs - now) * ProgramClock::realRate / clock_.rate();
    if (realToWakeUs > preciseSleepUs) {
      // Sleep until an event or a millisecond before the wake time.
      const auto timeoutMs = static_cast<int>(std::min<std::int64_t>((realToWakeUs - 1'000) / 1'000, sleepLimitMs()));
      if (SDL_WaitEventTimeout(&event, std::max(1, timeoutMs)) != 0) inputArrived |= handleEvent(event);
    } else {
      sleepUntil(wakeUs);
    }
  }
}

int SdlHost::sleepLimitMs() const {
  std::int64_t limitUs = static_cast<std::int64_t>(sleepCapMs_) * 1'000;
  const std::int64_t realNow = clock_.realUs();
  auto until = [&](bool waiting, std::int64_t atUs) {
    if (waiting) limitUs = std::min(limitUs, std::max<std::int64_t>(0, atUs - realNow));
  };
  until(!notice_.empty(), noticeUntilRealUs_);
  until(focusAway_, focusLostRealUs_ + focusAwayUs);
  const std::int64_t windowDue = window_.nextRealDueUs();
  until(windowDue >= 0, windowDue);
  // Pictures being saved are told of soon after.
  if (window_.savingShots()) limitUs = std::min<std::int64_t>(limitUs, 50'000);
  return std::max(1, static_cast<int>((limitUs + 999) / 1'000));
}

void SdlHost::housekeeping() {
  if (watching() && nowUs() / 1'000'000 != titleSecond_) updateTitle();
  if (window_.savingShots()) reportScreenshots(false);
  if (clips_.busy()) {
    for (const std::string& notice : clips_.finished()) notify(notice);
  }
  const std::int64_t realNow = clock_.realUs();
  if (!notice_.empty() && realNow >= noticeUntilRealUs_) {
    notice_.clear();
    updateTitle();
  }
  if (window_.sizeSettled(realNow)) tell(WindowChange::windowSize);
  // A focus that comes back at once (the window system's own doing, as when
  // full screen is switched) is no reason to pause.
  if (focusAway_ && realNow - focusLostRealUs_ >= focusAwayUs) {
    focusAway_ = false;
    if (settings_.pauseWhenInactive) setPaused(true);
  }
  window_.housekeeping(realNow);
}

void SdlHost::sleepUntil(std::int64_t wakeUs) { std::this_thread::sleep_until(clock_.at(wakeUs)); }

void SdlHost::endIfAsked() {
  if (endStatus_ < 0 && endSignal() != 0) endStatus_ = signalEndBase + endSignal();
  // A window destroyed by another program ends as its close button does.
  if (endStatus_ < 0 && window_.destroyed(false)) endStatus_ = 0;
  const bool restart = replay_ != nullptr && replay_->restartPending();
  if (endStatus_ >= 0 || restart) {
    // The player's own end, or a jump back: not the replay's end, which is not compared.
    if (replay_ != nullptr) replay_->endedHere();
    throw ProgramEnd{restart ? 0 : endStatus_};
  }
}

void SdlHost::pumpInput() {
  // The game asks many times a frame; each asking of the window system costs
  // a few system calls, and a key seen now waits for the next wait anyway:
  // the window system is asked at most every pumpEveryUs, the events already
  // taken in are handled at once.
  const std::int64_t realNow = clock_.realUs();
  if (realNow - lastPumpRealUs_ >= pumpEveryUs || realNow < lastPumpRealUs_) {
    lastPumpRealUs_ = realNow;
    SDL_PumpEvents();
  }
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handleEvent(event);
  input_.deliverRepeats(inputUs());
  endIfAsked();
  // The pause holds the program here until the next keystroke.
  if (paused() || replayHolds()) run(nowUs(), false);
}

bool SdlHost::handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // The close button: the window ends, wherever the game is.
      endStatus_ = 0;
      return true;
    case SDL_WINDOWEVENT: handleWindowEvent(event.window); return false;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: window_.renderReset(); return false;
    case SDL_MOUSEMOTION: window_.pointerMoved(); return false;
    default: return input_.handleEvent(event, inputUs());
  }
}

void SdlHost::handleWindowEvent(const SDL_WindowEvent& event) {
  window_.windowEvent(event);
  switch (event.event) {
    case SDL_WINDOWEVENT_HIDDEN:
      // Hidden, or destroyed by another program: the window system says which.
      if (window_.destroyed(true)) endStatus_ = 0;
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // Keys held when the focus went are never seen going up.
      input_.releaseAll();
      focusAway_ = true;
      focusLostRealUs_ = clock_.realUs();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: focusAway_ = false; break;
    case SDL_WINDOWEVENT_MINIMIZED:
      input_.releaseAll();
      if (settings_.pauseWhenInactive) setPaused(true);
      break;
    default: break;
  }
}

// ---- Keystrokes, the pause, the title, the sound ----------------------------------

void SdlHost::keystroke(const std::string& key) {
  if (isPauseKey(key, pauseKey_, keyWait_) && !watching()) {
    setPaused(true);
    return;
  }
  // F10 is still the game's key too, as it always was (a replay being watched keeps nothing yet).
  if (key == scanKey(keys::functionKeyScan(10))) keepRecording();
  // So is F7 (the game takes it as any key where it did).
  if (key == scanKey(keys::functionKeyScan(7))) saveClip();
  // Online, the key enters on both sides at its stamp; F8 ends this side's program only.
  if (platform_ != nullptr && source_->press(*platform_, key, nowUs())) return;
  // Watching a replay, the player's keys steer the watching.
  if (watching()) replay_->key(key);
}

void SdlHost::sayInTitle() {
  if (!settings_.titleWords || platform_ == nullptr) return;
  const bool quiet = jumping() || (watching() && clock_.rate() > ProgramClock::realRate);
  const std::vector<SaidRows::Line> lines = saidRows_.settle(platform_->screen().pixels(), quiet);
  if (lines.empty()) return;
  saidLine_ = lines.back().words;
  updateTitle();
}

void SdlHost::keyWaitChanged(KeyWait kind) {
  sayInTitle();
  keyWait_ = kind;
  input_.keyWaitChanged(kind);
  if (recording_ == nullptr || recording_->started() || watching()) return;
  if (!isPlay(kind)) return;
  const std::time_t now = std::time(nullptr);
  const std::tm local = qx::localTime(now);
  std::string error;
  // A file that could not be written has been told of already.
  if (!recording_->start(local, error) && !recording_->failed()) warning("this game is not recorded: " + error);
}

void SdlHost::setRecording(WindowRecording* recording) {
  recording_ = recording;
  if (recording == nullptr) return;
  recording->whenFailing([this](const std::string& notice, const std::string& error) {
    warning(error);
    showNotice(notice, noticeUs);
  });
}

void SdlHost::keepRecording() {
  if (recording_ == nullptr || !recording_->started()) return;
  std::string error;
  if (recording_->keep(error)) {
    notify("this replay is kept for ever: " + recording_->path());
  } else {
    notify("this replay cannot be kept: " + error);
  }
}

void SdlHost::windowKey(KeyAction action) {
  switch (action) {
    case KeyAction::toggleFullScreen:
      window_.toggleFullScreen();
      tell(WindowChange::fullscreen);
      break;
    case KeyAction::screenshot:
      if (!window_.saveShot()) notify("picture not taken: the last ones are still being saved");
      break;
    case KeyAction::toggleSound: toggleSound(); break;
    case KeyAction::pause: setPaused(true); break;
    default: break;
  }
}

void SdlHost::setPaused(bool paused) {
  if (paused == this->paused()) return;
  if (paused) {
    input_.pause();
  } else {
    input_.resume();
  }
  pauseChanged();
}

void SdlHost::pauseChanged() {
  if (paused()) {
    clock_.pause();
    window_.freeze();
    window_.showPausedMessage(pausedMessage);
  } else {
    window_.clearPausedMessage();
    if (!replayHolds() && !(online_ != nullptr && online_->held())) clock_.resume();
  }
  // The other side holds meanwhile, and says why.
  if (online_ != nullptr) online_->session().pauseLocal(paused());
  applySoundLevel();
  updateTitle();
}

void SdlHost::updateTitle() {
  std::string title = paused() ? pausedWindowTitle : windowTitle;
  if (watching()) {
    title = std::string(windowTitle) + " - " + replay_->titleLine(nowUs());
    titleSecond_ = nowUs() / 1'000'000;
  }
  // In full screen a replay's line is drawn over the picture.
  window_.setFullScreenLine(watching() ? title.substr(std::string(windowTitle).size() + 3) : std::string());
  if (!saidLine_.empty() && !watching()) title += " - " + saidLine_;
  if (online_ != nullptr && !online_->titleLine().empty()) title += " - " + online_->titleLine();
  if (!notice_.empty()) title += " - " + notice_;
  window_.setTitle(title);
}

void SdlHost::notify(const std::string& line) {
  std::fprintf(stderr, "quorvix: %s\n", line.c_str());
  showNotice(line, noticeUs);
}

void SdlHost::showNotice(const std::string& line, std::int64_t durationUs) {
  notice_ = line;
  noticeUntilRealUs_ = durationUs > 0 ? clock_.realUs() + durationUs : std::numeric_limits<std::int64_t>::max();
  window_.showNotice(line, durationUs);
  updateTitle();
}

void SdlHost::clearNotice() {
  notice_.clear();
  window_.clearNotice();
  updateTitle();
}

void SdlHost::applySoundLevel() {
  // A replay sounds only at its own speed.
  const bool replayQuiet = watching() && replay_->quiet();
  // On the game's timeline, as a key now would enter: a tone that starts after
  // this wait starts at the new level, however far the clock ran past the wait.
  const std::int64_t atUs = platform_ != nullptr ? platform_->entryTimeUs() : nowUs();
  audio_.setGain(settings_.mute || paused() || replayQuiet || (online_ != nullptr && online_->quiet())
                     ? 0.0f
                     : volumeGain(settings_.volume),
                 atUs);
}

void SdlHost::toggleSound() {
  settings_.mute = !settings_.mute;
  applySoundLevel();
  showNotice(settings_.mute ? "Sound off (F9 turns it on)" : "Sound on, volume " + std::to_string(settings_.volume),
             noticeUs);
  tell(WindowChange::sound);
}

void SdlHost::tell(WindowChange change) {
  if (windowChanged_) windowChanged_(change, settings_);
}

void SdlHost::reportScreenshots(bool waitForAll) {
  for (const SavedPicture& saved : window_.savedShots(waitForAll)) {
    if (saved.saved) {
      notify("picture saved as " + saved.path);
    } else {
      notify("cannot save the picture " + saved.path + " (" + saved.error + ")");
    }
  }
}

void SdlHost::setPlayback(ReplayKeys* playback, PlaybackWatch* watch) {
  if (playback == nullptr) {
    replay_.reset();
    source_ = &playerKeys_;
  } else {
    if (replay_ == nullptr || &replay_->keys() != playback) {
      replay_ = std::make_unique<WindowReplay>(*this, *playback);
      replay_->showFromStart();
    }
    replay_->setWatch(watch);
    source_ = playback;
    clock_.setRate(playback->rate());
  }
  updateTitle();
}

bool SdlHost::replayRestarts() { return replay_ != nullptr && replay_->restarts(); }

void SdlHost::showPicture(const GraphicsScreen& screen) {
  if (jumping() && replay_->holdsPicture(screen)) return;
  showSoftly(screen);
}

void SdlHost::reopenAudio() {
  // The sound places its tones by program time, which has jumped: it starts afresh.
  if (!audio_.isOpen()) return;
  audio_.close();
  std::string error;
  audio_.open(error);
  applySoundLevel();
}

void SdlHost::setSession(online::Session* session) {
  online_ = session != nullptr ? std::make_unique<WindowOnline>(*this, *session) : nullptr;
  source_ = online_ != nullptr ? static_cast<KeySource*>(&online_->keys()) : &playerKeys_;
  if (online_ == nullptr) {
    input_.padsFor(0);
    updateTitle();
    return;
  }
  online_->start();
}

void SdlHost::idleUntilUs(std::int64_t untilUs) {
  // Alone (or once the session has ended) a prompt sleeps until input arrives.
  if (!onlinePlaying()) {
    run(untilUs, true);
    return;
  }
  // Online, a key poll's idle time ends where it was asked to on both sides:
  // the clock holds there until the next wait, as a pause holds it.
  run(untilUs, false);
  online_->hold(true);
  clock_.setNow(untilUs);
}

// ---- Sound, clock, data -------------------------------------------------------

void SdlHost::startTone(int frequencyHz, float durationTicks, std::int64_t startUs, std::int64_t durationUs) {
  if (!watching() || (!replay_->jumping() && clock_.rate() == ProgramClock::realRate)) {
    audio_.startTone(frequencyHz, startUs, durationUs);
  }
  if (observer_ != nullptr) observer_->tone(startUs, frequencyHz, durationTicks);
}

MachineRules SdlHost::rules() { return replay_ != nullptr ? replay_->rules() : MachineRules::current; }

TimeOfDay SdlHost::timeOfDay() {
  // A replay starts from the time of day its recording started from, an online game from the host's.
  if (replay_ != nullptr) return replay_->startClock();
  if (online_ != nullptr) return online_->session().startClock();
  // Seconds rounded to the nearest whole second.
  const auto now = std::chrono::system_clock::now() + std::chrono::milliseconds(500);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const std::tm local = qx::localTime(seconds);
  return {local.tm_hour, local.tm_min, local.tm_sec};
}

// Running from the build tree: its data; otherwise the installed data.
std::string SdlHost::dataDirectory() { return dataDirectory_.empty() ? defaultDataDirectory() : dataDirectory_; }

void SdlHost::programEnds(int status, const std::string& errorLine) {
  // An error stop is kept where the player finds it later, with the file it was reading.
  // (Status 1 is the title file's error stop; a fault of the program has no file.)
  if (status != 0 && !errorLine.empty()) {
    logErrorStop(errorLine, status == 1 && platform_ != nullptr ? platform_->imagePathRead() : "");
  }
  if (status == 0 || !window_.isOpen() || endStatus_ >= 0 || (replay_ != nullptr && replay_->restartPending())) return;
  ErrorStop::hold(*this, errorLine);
}

}  // namespace qx::sdl
