// The window host: opening and closing, the keystrokes, the pause, the title, the notices and the sound.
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

// The longest any sleep lasts when an end signal cannot wake it: how soon it is seen.
constexpr int signalCheckMs = 40;
// The longest any sleep lasts otherwise.
constexpr int longestSleepMs = 1'000;
// How long a line stays in the window's title and on the picture.
constexpr std::int64_t noticeUs = noticeShownUs;
// How long the watching's keys stay on the picture as a replay starts.
constexpr std::int64_t replayKeysNoticeUs = 6'000'000;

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
  mode_->pictureShown(*shown);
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

// ---- Keystrokes, the pause, the title, the sound ----------------------------------

void SdlHost::keystroke(const std::string& key) {
  // F7 saves the last 30 s, watched or played (and still reaches the game, as F10 does).
  if (key == scanKey(keys::functionKeyScan(7))) saveClip();
  // F6 at the menu of a game played here: the list of kept replays, this program ended as by the close button.
  if (key == scanKey(keys::functionKeyScan(6)) && keyWait_ == KeyWait::menuLetter && mode_ == &local_ &&
      endStatus_ < 0) {
    replaysListAsked_ = true;
    endStatus_ = 0;
    return;
  }
  // Watching a replay, the player's keys steer the watching.
  if (mode_->steers(key)) return;
  if (isPauseKey(key, pauseKey_, keyWait_)) {
    setPaused(true);
    return;
  }
  // F10 is still the game's key too, as it always was.
  if (key == scanKey(keys::functionKeyScan(10))) keepRecording();
  // Online, the key enters on both sides at its stamp; F8 ends this side's program only.
  if (platform_ != nullptr) mode_->keys().press(*platform_, key, nowUs());
}

void SdlHost::sayInTitle() {
  if (!settings_.titleWords || platform_ == nullptr) return;
  const bool quiet = mode_->saysQuietly();
  const std::vector<SaidRows::Line> lines = saidRows_.settle(platform_->screen().pixels(), quiet);
  if (lines.empty()) return;
  saidLine_ = lines.back().words;
  updateTitle();
}

void SdlHost::keyWaitChanged(KeyWait kind) {
  sayInTitle();
  keyWait_ = kind;
  input_.keyWaitChanged(kind);
  if (recording_ == nullptr || recording_->started() || !mode_->recordsPlay()) return;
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
    // Online, the pause for a window away ends by itself: the player is told when.
    window_.showPausedMessage(away_.pausing() && mode_->awayPauseEnds() ? awayPausedMessage : pausedMessage);
  } else {
    window_.clearPausedMessage();
    if (!mode_->holdsClock()) clock_.resume();
  }
  mode_->pauseChanged(paused());
  applySoundLevel();
  updateTitle();
}

void SdlHost::updateTitle() {
  // In full screen a replay's line is drawn over the picture.
  std::string fullScreenLine;
  std::string title = mode_->title(paused() ? pausedWindowTitle : windowTitle, saidLine_, fullScreenLine, nowUs());
  window_.setFullScreenLine(fullScreenLine);
  if (!notice_.empty()) {
    // A notice of several lines on the picture is one line in the title.
    std::string line = notice_;
    std::replace(line.begin(), line.end(), '\n', ' ');
    title += " - " + line;
  }
  window_.setTitle(title);
}

void SdlHost::notify(const std::string& line, NoticePlace place) {
  std::fprintf(stderr, "quorvix: %s\n", line.c_str());
  showNotice(line, noticeUs, place);
}

void SdlHost::showNotice(const std::string& line, std::int64_t durationUs, NoticePlace place) {
  notice_ = line;
  noticeUntilRealUs_ = durationUs > 0 ? clock_.realUs() + durationUs : std::numeric_limits<std::int64_t>::max();
  window_.showNotice(line, durationUs, place);
  updateTitle();
}

void SdlHost::clearNotice() {
  notice_.clear();
  window_.clearNotice();
  updateTitle();
}

void SdlHost::applySoundLevel() {
  // On the game's timeline, as a key now would enter: a tone that starts after
  // this wait starts at the new level, however far the clock ran past the wait.
  const std::int64_t atUs = platform_ != nullptr ? platform_->entryTimeUs() : nowUs();
  // A replay sounds only at its own speed; online, not while held for long.
  audio_.setGain(settings_.mute || paused() || mode_->quiet() ? 0.0f : volumeGain(settings_.volume), atUs);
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
    mode_ = &local_;
    replay_.reset();
  } else {
    if (replay_ == nullptr || &replay_->keys() != playback) {
      replay_ = std::make_unique<WindowReplay>(*this, *playback);
      // The watching's keys on the picture, for a moment as it starts.
      window_.showNotice(WindowReplay::keysNotice, replayKeysNoticeUs);
    }
    replay_->setWatch(watch);
    mode_ = replay_.get();
    clock_.setRate(playback->rate());
  }
  updateTitle();
}

bool SdlHost::replayRestarts() { return mode_->restarts(); }

bool SdlHost::takeReplaysListAsk() {
  if (!replaysListAsked_ || endSignal() != 0) return false;
  replaysListAsked_ = false;
  endStatus_ = -1;
  return true;
}

void SdlHost::showPicture(const GraphicsScreen& screen) {
  if (mode_->holdsPicture(screen)) return;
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
  mode_ = &local_;
  online_ = session != nullptr ? std::make_unique<WindowOnline>(*this, *session) : nullptr;
  if (online_ != nullptr) mode_ = online_.get();
  if (online_ == nullptr) {
    input_.padsFor(0);
    updateTitle();
    return;
  }
  online_->start();
}

// ---- Sound, clock, data -------------------------------------------------------

void SdlHost::startTone(int frequencyHz, float durationTicks, std::int64_t startUs, std::int64_t durationUs) {
  if (mode_->sounds()) {
    audio_.startTone(frequencyHz, startUs, durationUs);
  }
  if (observer_ != nullptr) observer_->tone(startUs, frequencyHz, durationTicks);
}

MachineRules SdlHost::rules() { return mode_->keys().rules(); }

TimeOfDay SdlHost::timeOfDay() {
  // A replay starts from the time of day its recording started from, an online game from the host's.
  if (const std::optional<TimeOfDay> clock = mode_->keys().startClock()) return *clock;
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
  if (!window_.isOpen() || endStatus_ >= 0 || mode_->restartPending()) return;
  if (status == 0 && replay_ != nullptr && mode_ == replay_.get() && !replay_->keys().fedLive() &&
      !replay_->scanEnds()) {
    // The recorded program ended here by itself: its last picture is held until the player goes back or closes.
    replay_->holdOwnEnd(status);
    for (;;) run(nowUs() + 1'000'000, false);
  }
  if (status == 0) return;
  ErrorStop::hold(*this, errorLine);
}

}  // namespace qx::sdl
