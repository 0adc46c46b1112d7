// Replays run off screen: a host that goes straight from key to key, the end they reach, the clips cut from them.
#include "program/replay_runs.h"

#include <algorithm>
#include <utility>

#include "core/game.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "program/key_source.h"
#include "program/program.h"

namespace qx {

namespace {

// A host that plays a replay as fast as it can: program time goes straight to
// each key and to each wait's end, nothing is shown or sounded, and the
// program ends where the replay does (or a second past its last line, should
// it go on).
class OffScreenHost : public Host {
 public:
  OffScreenHost(const replay::Replay& replay, std::string dataDirectory)
      : keys_(replay), dataDirectory_(std::move(dataDirectory)), limitUs_(keys_.lengthUs() + 1'000'000) {}

  void attach(Platform& platform) override { platform_ = &platform; }
  std::int64_t nowUs() override { return nowUs_; }
  void waitUntilUs(std::int64_t untilUs) override {
    for (std::int64_t eventUs; (eventUs = keys_.nextEventUs()) <= untilUs;) {
      nowUs_ = std::max(nowUs_, eventUs);
      if (keys_.endsBy(nowUs_)) throw ProgramEnd{keys_.endStatus()};
      keys_.enterUpTo(*platform_, nowUs_, nowUs_);
    }
    if (untilUs > limitUs_) throw ProgramEnd{ReplayChecker::differsStatus};
    nowUs_ = std::max(nowUs_, untilUs);
  }
  // A key poll's idle time ends where the next key comes, as polling all along would have.
  void idleUntilUs(std::int64_t untilUs) override {
    waitUntilUs(std::max(untilUs, std::min(keys_.nextEventUs(), limitUs_ + 1)));
  }
  void showPicture(const GraphicsScreen& screen) override { shown_ = screen.pixels(); }
  void startTone(int, float, std::int64_t, std::int64_t) override {}
  TimeOfDay timeOfDay() override { return keys_.replay().header.clock; }
  MachineRules rules() override { return keys_.replay().header.rules; }
  std::string dataDirectory() override { return dataDirectory_; }
  void programEnds(int, const std::string&) override {}

  const Pixels& shown() const { return shown_; }

 private:
  ReplayKeys keys_;
  std::string dataDirectory_;
  std::int64_t limitUs_;
  Platform* platform_ = nullptr;
  std::int64_t nowUs_ = 0;
  Pixels shown_{};
};

// The replay's checks compared (and the run recorded, for a clip); the players and score where it ends.
class EndWatch : public ReplayWatch {
 public:
  EndWatch(const replay::Replay& replay, ReplayWatch* recorder) : checker_(replay), recorder_(recorder) {}
  void programStarts(Game& game) override {
    game_ = &game;
    if (recorder_ != nullptr) recorder_->programStarts(game);
    checker_.programStarts(game);
  }
  void keyEntered(std::int64_t atUs, const std::string& key) override {
    if (recorder_ != nullptr) recorder_->keyEntered(atUs, key);
  }
  void secondReached(std::int64_t atUs) override {
    if (recorder_ != nullptr) recorder_->secondReached(atUs);
  }
  void waitEnded(std::int64_t fromUs, std::int64_t toUs) override {
    if (recorder_ != nullptr) recorder_->waitEnded(fromUs, toUs);
    checker_.waitEnded(fromUs, toUs);
  }
  void programEnded(int status) override {
    if (recorder_ != nullptr) recorder_->programEnded(status);
    checker_.programEnded(status);
    end.players = static_cast<int>(game_->state.playerCount);
    end.score1 = static_cast<int>(game_->state.score1);
    end.score2 = static_cast<int>(game_->state.score2);
    end.difference = checker_.difference();
  }

  ReplayEnd end;

 private:
  ReplayChecker checker_;
  ReplayWatch* recorder_;
  Game* game_ = nullptr;
};

ReplayEnd run(const replay::Replay& keys, const replay::Replay& checks, const std::string& dataDirectory,
              ReplayWatch* recorder) {
  OffScreenHost host(keys, dataDirectory);
  EndWatch watch(checks, recorder);
  {
    Platform platform(host);
    runProgram(platform, {}, &watch);
  }
  watch.end.shown = host.shown();
  return watch.end;
}

// A clip's lines, held.
class HeldLines : public replay::Sink {
 public:
  void writeLine(std::string_view line) override { text.append(line); }
  void flush() override {}
  std::string text;
};

}  // namespace

ReplayEnd playToEnd(const replay::Replay& replay, const std::string& dataDirectory) {
  return run(replay, replay, dataDirectory, nullptr);
}

std::optional<std::string> cutClip(const replay::Replay& replay, std::int64_t fromUs, std::int64_t toUs,
                                   const std::string& dataDirectory, std::string& why) {
  const std::int64_t lengthUs = replay.end ? replay.end->atUs : replay.lastUs;
  if (fromUs < 0 || fromUs >= std::min(toUs, lengthUs)) {
    why = "the clip's start is not before its end and the replay's";
    return std::nullopt;
  }
  const bool cut = toUs < lengthUs;
  const replay::Replay part = cut ? replay::partUpTo(replay, toUs) : replay::Replay{};
  HeldLines lines;
  Recorder recorder(lines, RecordingInfo{replay.header.host, replay.header.date, fromUs});
  const ReplayEnd end = run(cut ? part : replay, cut ? part : replay, dataDirectory, &recorder);
  if (!end.difference.empty()) {
    why = end.difference;
    return std::nullopt;
  }
  return lines.text;
}

}  // namespace qx
