// The headless host: program time, the script's commands and the files they write.
#include "hosts/headless/headless_host.h"

#include <cmath>
#include <fstream>

#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/png/screen_png.h"
#include "platform/text_grid.h"

namespace qx::headless {

namespace {

// A frames command gives up after this much program time.
constexpr std::int64_t framesTimeoutUs = 600'000'000;

}  // namespace

std::string formatMs(std::int64_t us) {
  std::string text = std::to_string(us / 1000);
  const std::int64_t fraction = us % 1000;
  if (fraction == 0) return text;
  char decimals[8];
  std::snprintf(decimals, sizeof decimals, ".%03lld", static_cast<long long>(fraction));
  std::string tail = decimals;
  while (tail.back() == '0') tail.pop_back();
  return text + tail;
}

HeadlessHost::HeadlessHost(std::vector<Command> script, Options options)
    : script_(std::move(script)), options_(std::move(options)) {
  if (!options_.tonesPath.empty()) {
    tones_ = std::fopen(options_.tonesPath.c_str(), "w");
    if (tones_ == nullptr) throw OutputError{"cannot write " + options_.tonesPath};
  }
}

HeadlessHost::~HeadlessHost() {
  if (tones_ != nullptr) std::fclose(tones_);
}

void HeadlessHost::waitUntilUs(std::int64_t untilUs) {
  for (;;) {
    deliverScriptEnd();
    if (blocked_ == Blocked::wait && waitUntilUs_ <= untilUs) {
      nowUs_ = std::max(nowUs_, waitUntilUs_);
    } else if (blocked_ == Blocked::frames && waitUntilUs_ <= untilUs) {
      nowUs_ = std::max(nowUs_, waitUntilUs_);  // the frames never came
    } else {
      break;
    }
    blocked_ = Blocked::no;
    runScript();
  }
  nowUs_ = std::max(nowUs_, untilUs);
}

void HeadlessHost::frameBegins() {
  ++framesBegun_;
  if (frameObserver_) frameObserver_();
  if (blocked_ == Blocked::frames && framesBegun_ >= framesTarget_) {
    blocked_ = Blocked::no;
    runScript();
  }
}

void HeadlessHost::runScript() {
  while (blocked_ == Blocked::no && next_ < script_.size()) runCommand(script_[next_++]);
  if (blocked_ == Blocked::no && next_ == script_.size()) scriptEnded_ = true;
  deliverScriptEnd();
}

void HeadlessHost::runCommand(const Command& command) {
  switch (command.kind) {
    case CommandKind::wait:
      blocked_ = Blocked::wait;
      waitUntilUs_ = nowUs_ + command.count * 1000;
      break;
    case CommandKind::frames:
      if (command.count == 0) break;
      blocked_ = Blocked::frames;
      framesTarget_ = framesBegun_ + command.count;
      waitUntilUs_ = nowUs_ + framesTimeoutUs;
      break;
    case CommandKind::key:
      for (const std::string& key : command.keys) platform_->keyboard().press(key);
      break;
    case CommandKind::shot:
      if (!writeScreenPng(command.path, shown_)) throw OutputError{"cannot write " + command.path};
      break;
    case CommandKind::dump: {
      const Pixels& pixels = platform_->screen().pixels();
      writeFile(command.path, std::string(pixels.begin(), pixels.end()));
      break;
    }
    case CommandKind::text: writeFile(command.path, textGridUtf8(platform_->screen().pixels())); break;
    case CommandKind::state: {
      const std::string game = stateReporter_ ? stateReporter_() : "null";
      writeFile(command.path, "{\"time\":" + formatMs(nowUs_) + ",\"frames\":" + std::to_string(framesBegun_) +
                                  ",\"game\":" + game + "}\n");
      break;
    }
  }
}

// The script's end ends the program as F8 would, once F8 is armed.
void HeadlessHost::deliverScriptEnd() {
  if (!scriptEnded_ || endDelivered_ || platform_ == nullptr) return;
  if (platform_->keyboard().state(EventKey::f8) == EventKeyState::off) return;
  endDelivered_ = true;
  platform_->keyboard().press(scanKey(keys::f8Scan));
}

void HeadlessHost::startTone(int frequencyHz, float durationTicks, std::int64_t startUs, std::int64_t) {
  if (tones_ == nullptr) return;
  std::fprintf(tones_, "%s %d %g\n", formatMs(startUs).c_str(), frequencyHz, static_cast<double>(durationTicks));
}

TimeOfDay HeadlessHost::timeOfDay() {
  // Seconds rounded to the nearest whole second, as the clock reports them.
  const std::int64_t start = options_.clock.hours * 3600 + options_.clock.minutes * 60 + options_.clock.seconds;
  const std::int64_t now = (start + (nowUs_ + 500'000) / 1'000'000) % 86400;
  return {static_cast<int>(now / 3600), static_cast<int>(now / 60 % 60), static_cast<int>(now % 60)};
}

void HeadlessHost::programEnds(int, const std::string&) {
  if (!options_.endTextPath.empty()) writeFile(options_.endTextPath, textGridUtf8(platform_->screen().pixels()));
  if (!options_.endDumpPath.empty()) {
    const Pixels& pixels = platform_->screen().pixels();
    writeFile(options_.endDumpPath, std::string(pixels.begin(), pixels.end()));
  }
  if (tones_ != nullptr) std::fflush(tones_);
}

void HeadlessHost::writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw OutputError{"cannot write " + path};
}

}  // namespace qx::headless
