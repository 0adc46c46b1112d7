// The headless host: program time, the script's commands and the files they write.
#include "hosts/headless/headless_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <thread>

#include "hosts/headless/stop_signals.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/png/screen_png.h"
#include "platform/program_end.h"
#include "platform/services/tone_log.h"
#include "platform/text_grid.h"

namespace qx::headless {

// The session's keys, each entering key moving program time to its stamp and
// each one told to the timing log.
class HeadlessHost::SessionKeys final : public online::OnlineKeys {
 public:
  SessionKeys(HeadlessHost& host, online::Session& session) : OnlineKeys(session), host_(host) {}

  void entering(const online::SessionKey& key) override {
    host_.nowUs_ = std::max(host_.nowUs_, key.atUs);
    if (host_.timing_ != nullptr) host_.unshown_.push_back(key);
  }
  void sending(std::int64_t nowUs) override {
    host_.timingLine("press " + std::to_string(realUs()) + " " + std::to_string(nowUs));
  }

 private:
  HeadlessHost& host_;
};

HeadlessHost::HeadlessHost(std::unique_ptr<CommandSource> script, Options options)
    : script_(std::move(script)), options_(std::move(options)) {
  // A target that could never be written is refused before the program starts.
  for (const std::string* path : {&options_.endTextPath, &options_.endDumpPath}) {
    if (!path->empty()) refuseSpecialTarget(*path);
  }
  if (!options_.tonesPath.empty())
    tones_ = std::make_unique<WholeFile>(options_.tonesPath, WholeFile::Writing::asItGoes);
  if (!options_.timingPath.empty()) timing_ = std::make_unique<WholeFile>(options_.timingPath);
  if (options_.replay != nullptr) {
    replayKeys_ = std::make_unique<ReplayKeys>(*options_.replay, options_.feed);
    keys_ = replayKeys_.get();
  } else if (options_.session != nullptr) {
    onlineKeys_ = std::make_unique<SessionKeys>(*this, *options_.session);
    keys_ = onlineKeys_.get();
  }
  realStartUs_ = realUs();
  if (timing_ != nullptr) timing_->append("start " + std::to_string(realStartUs_) + "\n");
}

HeadlessHost::HeadlessHost(std::vector<Command> script, Options options)
    : HeadlessHost(std::make_unique<CommandList>(std::move(script)), std::move(options)) {}

HeadlessHost::~HeadlessHost() = default;

void HeadlessHost::waitUntilUs(std::int64_t untilUs) {
  stopOnSignal();
  for (;;) {
    deliverScriptEnd();
    const bool scriptDue = blocked_ != Blocked::no && waitUntilUs_ <= untilUs;
    const std::int64_t eventUs = nextEventUs();
    if (eventUs <= untilUs && (!scriptDue || eventUs <= waitUntilUs_)) {
      paceTo(eventUs);
      nowUs_ = std::max(nowUs_, eventUs);
      playKeyEvent();
      continue;
    }
    // Keys that are not known ahead (the other side's) come as the wait goes.
    if (!keys_->foreseen()) runKeysTo(scriptDue ? std::max(nowUs_, waitUntilUs_) : untilUs);
    if (!scriptDue) break;
    paceTo(waitUntilUs_);
    nowUs_ = std::max(nowUs_, waitUntilUs_);
    if (blocked_ == Blocked::frames) {
      failRun("frames: no frame began in " + std::to_string(frameGapLimitUs / 1'000'000) +
              " s of program time at line " + std::to_string(blockedLine_));
    }
    blocked_ = Blocked::no;
    runScript();
  }
  paceTo(untilUs);
  nowUs_ = std::max(nowUs_, untilUs);
}

// A key wait while the script waits for frames can never end: no frame begins
// before a key comes, and no key comes before the frames. While the script
// waits (or a replay plays), no key can come before the script's wait ends or
// the key source's next event (unless the other side of an online game sends one): program time goes there at once,
// where polling all the way would have come after as many polls (a wait of 10^12 ms at a prompt takes no time).
void HeadlessHost::idleUntilUs(std::int64_t untilUs) {
  if (blocked_ == Blocked::frames) {
    failRun("frames: the program is waiting for a key at line " + std::to_string(blockedLine_));
  }
  std::int64_t nextKeyUs = nextEventUs();
  if (blocked_ == Blocked::wait) nextKeyUs = std::min(nextKeyUs, waitUntilUs_);
  const bool known = keys_->foreseen() && nextKeyUs <= maxProgramTimeUs;
  waitUntilUs(known ? std::max(untilUs, nextKeyUs) : untilUs);
}

void HeadlessHost::pumpInput() {
  stopOnSignal();
  deliverScriptEnd();
}

void HeadlessHost::frameBegins() {
  stopOnSignal();
  ++framesBegun_;
  if (frameObserver_) frameObserver_();
  tellMoment();
  if (nowUs_ < followUntilUs_ && follower_ && platform_ != nullptr) {
    if (const std::string key = follower_(); !key.empty() && !keys_->press(*platform_, key, nowUs_)) {
      platform_->enterKey(key);
    }
  }
  if (blocked_ != Blocked::frames) return;
  if (framesBegun_ >= framesTarget_) {
    blocked_ = Blocked::no;
    runScript();
  } else {
    waitUntilUs_ = nowUs_ + frameGapLimitUs;
  }
}

void HeadlessHost::runScript() {
  while (blocked_ == Blocked::no && !scriptEnded_) {
    std::optional<Command> command;
    try {
      command = script_->next();
    } catch (const ScriptError& error) {
      failRun(error.message);
    }
    if (!command) {
      scriptEnded_ = true;
      break;
    }
    runCommand(*command);
  }
  deliverScriptEnd();
}

void HeadlessHost::runCommand(const Command& command) {
  const auto line = [&command] { return std::to_string(command.line); };
  try {
    switch (command.kind) {
      case CommandKind::wait:
        if (command.count * 1000 > maxProgramTimeUs - nowUs_) {
          failRun("script line " + line() + ": wait: program time would pass its limit of " +
                  std::to_string(maxProgramTimeUs / 1000) + " ms");
        }
        blocked_ = Blocked::wait;
        waitUntilUs_ = nowUs_ + command.count * 1000;
        blockedLine_ = command.line;
        break;
      case CommandKind::follow:
        if (command.count * 1000 > maxProgramTimeUs - nowUs_) {
          failRun("script line " + line() + ": follow: program time would pass its limit of " +
                  std::to_string(maxProgramTimeUs / 1000) + " ms");
        }
        // A wait during which the player follows the ball.
        blocked_ = Blocked::wait;
        waitUntilUs_ = nowUs_ + command.count * 1000;
        followUntilUs_ = waitUntilUs_;
        blockedLine_ = command.line;
        break;
      case CommandKind::frames:
        if (command.count == 0) break;
        blocked_ = Blocked::frames;
        framesTarget_ = framesBegun_ + command.count;
        waitUntilUs_ = nowUs_ + frameGapLimitUs;
        blockedLine_ = command.line;
        break;
      case CommandKind::key:
        for (const std::string& key : command.keys) {
          // The script's keys are the player's (a replay being played takes none of its own: they enter as typed).
          if (!keys_->press(*platform_, key, nowUs_)) platform_->enterKey(key);
        }
        break;
      case CommandKind::shot: writeWholeFile(command.path, screenPngBytes(platform_->shownPicture().pixels())); break;
      case CommandKind::dump: {
        const Pixels& pixels = platform_->screen().pixels();
        writeWholeFile(command.path, std::string_view(reinterpret_cast<const char*>(pixels.data()), pixels.size()));
        break;
      }
      case CommandKind::text: writeWholeFile(command.path, textGridUtf8(platform_->screen().pixels())); break;
      case CommandKind::state: {
        const std::string game = stateReporter_ ? stateReporter_() : "null";
        writeWholeFile(command.path, "{\"time\":" + formatMs(nowUs_) + ",\"frames\":" + std::to_string(framesBegun_) +
                                         ",\"game\":" + game + "}\n");
        break;
      }
    }
  } catch (const OutputError& error) {
    failRun("script line " + line() + ": " + error.message);
  }
}

std::int64_t HeadlessHost::nextEventUs() const {
  const std::int64_t eventUs = keys_->nextEventUs();
  return eventUs <= maxProgramTimeUs ? eventUs : maxProgramTimeUs + 1;
}

void HeadlessHost::playKeyEvent() {
  if (!keys_->endsBy(nowUs_)) {
    keys_->enterUpTo(*platform_, nowUs_, nowUs_);
    return;
  }
  // A replay that stops short says where it was played to.
  if (const std::optional<std::string> stopped = keys_->takeEndMessage()) {
    std::fprintf(stderr, "quorvix-headless: %s, at program time %s ms\n", stopped->c_str(),
                 formatMs(keys_->nextEventUs()).c_str());
  }
  // The recorded program's host ended it here (or the file stops here).
  writeEndFiles();
  throw ProgramEnd{keys_->endStatus()};
}

void HeadlessHost::runKeysTo(std::int64_t targetUs) {
  for (;;) {
    stopOnSignal();
    const std::int64_t dueUs = options_.realTime ? std::clamp(pacedNowUs(), nowUs_, targetUs) : targetUs;
    nowUs_ = std::max(nowUs_, keys_->enterUpTo(*platform_, nowUs_, dueUs));
    if (options_.watchers != nullptr) options_.watchers->poll();
    if (const std::optional<std::string> ended = keys_->takeEndMessage()) {
      std::fprintf(stderr, "quorvix-headless: %s\n", ended->c_str());
    }
    // A match watched live: why no more of it comes, and what holds it.
    if (options_.feed != nullptr) {
      if (const std::optional<std::string> ended = options_.feed->takeEndMessage()) {
        std::fprintf(stderr, "quorvix-headless: %s\n", ended->c_str());
      }
    }
    const std::string hold = options_.feed != nullptr ? options_.feed->holdText() : keys_->holdText();
    if (!hold.empty() && hold != holdTold_) std::fprintf(stderr, "quorvix-headless: %s\n", hold.c_str());
    holdTold_ = hold;
    const bool held = nowUs_ < dueUs;
    countHold(held);
    tellMoment();
    if (nowUs_ >= targetUs) return;
    if (!options_.realTime) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    } else if (held) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      // Paced, the session is looked at as often as a window online looks at it, at 60 Hz.
      std::this_thread::sleep_for(std::chrono::microseconds(std::min(targetUs - nowUs_, online::sentUpToStepUs)));
    }
  }
}

void HeadlessHost::countHold(bool held) {
  if (held == (holdSinceUs_ >= 0)) return;
  const std::int64_t now = realUs();
  if (held && holdSinceUs_ < 0) holdSinceUs_ = now;
  if (!held && holdSinceUs_ >= 0) {
    heldUs_ += now - holdSinceUs_;
    longestHoldUs_ = std::max(longestHoldUs_, now - holdSinceUs_);
    timingLine("held " + std::to_string(now) + " " + std::to_string(nowUs_) + " " + std::to_string(now - holdSinceUs_));
    holdSinceUs_ = -1;
  }
}

void HeadlessHost::tellMoment() {
  if (timing_ == nullptr || onlineKeys_ == nullptr || platform_ == nullptr) return;
  const int player = platform_->steeringPlayer();
  if (player == steeringTold_) return;
  steeringTold_ = player;
  timingLine("moment " + std::to_string(nowUs_) + " " + std::to_string(player) + " " +
             std::to_string(onlineKeys_->session().inputDelayUs()));
}

void HeadlessHost::paceTo(std::int64_t us) {
  if (!options_.realTime) return;
  for (;;) {
    stopOnSignal();
    // Measured anew after each sleep, so a sleep that runs long does not add to the next.
    const std::int64_t aheadUs = us - pacedNowUs();
    if (aheadUs <= 0) return;
    // A stop signal is heard within 50 ms.
    std::this_thread::sleep_for(std::chrono::microseconds(std::min<std::int64_t>(aheadUs, 50'000)));
  }
}

std::int64_t HeadlessHost::realUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void HeadlessHost::timingLine(const std::string& line) {
  if (timing_ == nullptr) return;
  try {
    timing_->append(line + "\n");
  } catch (const OutputError& error) {
    // Dropped before the run fails, so that finishTimingLog does not commit a log with a line
    // missing; runFailed_ carries the failure.
    timing_.reset();
    failRun(error.message);
  }
}

// The script's end ends the program as F8 would, once F8 is armed; in a
// replay the recording says how it ends.
void HeadlessHost::deliverScriptEnd() {
  if (!scriptEnded_ || endDelivered_ || platform_ == nullptr || keys_->endsTheProgram()) return;
  if (platform_->keyboard().state(EventKey::f8) == EventKeyState::off) return;
  endDelivered_ = true;
  platform_->enterKey(scanKey(keys::f8Scan));
}

void HeadlessHost::showPicture(const GraphicsScreen& screen) {
  if (observer_ != nullptr) observer_->picture(screen.pixels(), nowUs_);
  if (!unshown_.empty()) {
    const std::string now = std::to_string(realUs()) + " " + std::to_string(nowUs_);
    // The list is emptied before any line is written, so each key is logged with the first picture
    // shown after it and with no later one.
    std::vector<online::SessionKey> keys = std::move(unshown_);
    unshown_.clear();
    for (const online::SessionKey& key : keys) {
      timingLine("shown " + now + (key.from == online::Role::host ? " host " : " guest ") + std::to_string(key.atUs));
    }
  }
}

void HeadlessHost::startTone(int frequencyHz, float durationTicks, std::int64_t startUs, std::int64_t durationUs) {
  if (observer_ != nullptr) observer_->tone(frequencyHz, startUs, durationUs);
  if (tones_ != nullptr) {
    try {
      tones_->append(toneLogLine(startUs, frequencyHz, durationTicks));
    } catch (const OutputError& error) {
      tones_.reset();
      failRun(error.message);
    }
  }
  // A stop signal waits for the line of the tone log to be whole.
  stopOnSignal();
}

MachineRules HeadlessHost::rules() { return keys_->rules(); }

TimeOfDay HeadlessHost::timeOfDay() {
  // Seconds rounded to the nearest whole second, as the clock reports them.
  const std::int64_t start = options_.clock.hours * 3600 + options_.clock.minutes * 60 + options_.clock.seconds;
  // Adding half a second rounds to the nearest, and the remainder wraps at midnight: a start at
  // 23:59:59 is 86,399, and 0.6 s later the sum is 86,400, which gives 00:00:00.
  const std::int64_t now = (start + (nowUs_ + 500'000) / 1'000'000) % 86400;
  return {static_cast<int>(now / 3600), static_cast<int>(now / 60 % 60), static_cast<int>(now % 60)};
}

void HeadlessHost::programEnds(int, const std::string&) { writeEndFiles(); }

void HeadlessHost::writeEndFiles() {
  try {
    const Pixels& pixels = platform_->screen().pixels();
    if (!options_.endTextPath.empty()) writeWholeFile(options_.endTextPath, textGridUtf8(pixels));
    if (!options_.endDumpPath.empty()) {
      writeWholeFile(options_.endDumpPath,
                     std::string_view(reinterpret_cast<const char*>(pixels.data()), pixels.size()));
    }
  } catch (const OutputError& error) {
    // This throws in its turn, so the program's own exit status gives way to the failure status.
    failRun(error.message);
  }
}

// Reports failure by its result and does not throw. The log is dropped either way, so a second
// call finds none and returns true.
bool HeadlessHost::finishToneLog() {
  if (tones_ == nullptr) return true;
  try {
    tones_->commit();
    tones_.reset();
    return true;
  } catch (const OutputError& error) {
    tones_.reset();
    std::fprintf(stderr, "quorvix-headless: %s\n", error.message.c_str());
    return false;
  }
}

bool HeadlessHost::finishTimingLog() {
  if (timing_ == nullptr) return true;
  try {
    // A hold still open at the end is closed here, or the totals in the last line would leave it
    // out. It gets no held line of its own.
    if (holdSinceUs_ >= 0) {
      const std::int64_t heldUs = realUs() - holdSinceUs_;
      heldUs_ += heldUs;
      longestHoldUs_ = std::max(longestHoldUs_, heldUs);
      holdSinceUs_ = -1;
    }
    timing_->append("end " + std::to_string(realUs()) + " " + std::to_string(nowUs_) + " " + std::to_string(heldUs_) +
                    " " + std::to_string(longestHoldUs_) + "\n");
    timing_->commit();
    timing_.reset();
    return true;
  } catch (const OutputError& error) {
    timing_.reset();
    std::fprintf(stderr, "quorvix-headless: %s\n", error.message.c_str());
    return false;
  }
}

void HeadlessHost::stopOnSignal() {
  // The shell's convention for a program ended by a signal: SIGINT, which is 2, gives 130.
  if (const int signal = caughtStopSignal(); signal != 0) throw ProgramEnd{128 + signal};
}

// Never returns, and callers rely on it: after a script error, runScript would otherwise take the
// empty command for the script's end.
void HeadlessHost::failRun(const std::string& message) {
  runFailed_ = true;
  std::fprintf(stderr, "quorvix-headless: %s\n", message.c_str());
  throw ProgramEnd{runFailureStatus};
}

}  // namespace qx::headless
