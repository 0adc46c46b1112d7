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

// The replay's checks compared; the players and score where it ends.
class EndWatch : public ReplayWatch {
 public:
  explicit EndWatch(const replay::Replay& replay) : checker_(replay) {}
  void programStarts(Game& game) override {
    game_ = &game;
    checker_.programStarts(game);
  }
  void keyEntered(std::int64_t, const std::string&) override {}
  void secondReached(std::int64_t) override {}
  void waitEnded(std::int64_t fromUs, std::int64_t toUs) override { checker_.waitEnded(fromUs, toUs); }
  void programEnded(int status) override {
    checker_.programEnded(status);
    end.players = static_cast<int>(game_->state.playerCount);
    end.score1 = static_cast<int>(game_->state.score1);
    end.score2 = static_cast<int>(game_->state.score2);
    end.difference = checker_.difference();
  }

  ReplayEnd end;

 private:
  ReplayChecker checker_;
  Game* game_ = nullptr;
};

// A clip's lines, held.
class HeldLines : public replay::Sink {
 public:
  void writeLine(std::string_view line) override { text.append(line); }
  void flush() override {}
  std::string text;
};

}  // namespace

ReplayEnd playToEnd(const replay::Replay& replay, const std::string& dataDirectory) {
  OffScreenHost host(replay, dataDirectory);
  EndWatch watch(replay);
  {
    Platform platform(host);
    runProgram(platform, {}, &watch);
  }
  watch.end.shown = host.shown();
  return watch.end;
}

std::optional<std::string> cutClip(const replay::Replay& replay, std::int64_t fromUs, std::int64_t toUs,
                                   const std::string& dataDirectory, std::string& why) {
  const std::int64_t lengthUs = replay.end ? replay.end->atUs : replay.lastUs;
  if (fromUs < 0 || fromUs >= std::min(toUs, lengthUs)) {
    why = "the clip's start is not before its end and the replay's";
    return std::nullopt;
  }
  // The run recorded as it goes, to the part's end (where its host ends it) or to the replay's own.
  const std::int64_t endUs = std::min(toUs, lengthUs);
  const replay::Replay part = replay::partUpTo(replay, endUs);
  const bool whole = toUs >= lengthUs;
  HeldLines lines;
  Recorder recorder(lines, RecordingInfo{replay.header.host, replay.header.date, fromUs});
  {
    OffScreenHost host(whole ? replay : part, dataDirectory);
    Platform platform(host);
    runProgram(platform, {}, &recorder);
  }
  // Its checks and its end are the replay's own, or the replay has parted from this build.
  const replay::Replay clip = replay::parse(lines.text);
  for (std::size_t i = 0; i < part.checks.size(); ++i) {
    if (i >= clip.checks.size() || clip.checks[i].hash != part.checks[i].hash) {
      why = "the replay differs at program time " + std::to_string(part.checks[i].atUs / 1'000'000) +
            " s (the check of line " + std::to_string(part.checks[i].line) + ")";
      return std::nullopt;
    }
  }
  const bool sameEnd = clip.end && clip.end->atUs == endUs && clip.checks.size() == part.checks.size() &&
                       (!whole || !replay.end ||
                        (clip.end->how == replay.end->how && clip.end->status == replay.end->status &&
                         clip.end->hash == replay.end->hash));
  if (!sameEnd) {
    why = "the replay differs from this build at its end, line " + std::to_string(replay.lastLine);
    return std::nullopt;
  }
  return lines.text;
}

}  // namespace qx
