// The run kept at flow points as a replay plays: the program goes on from any of them exactly as it went on.
#include "program/run_snapshots.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "program/program.h"
#include "program/replay.h"
#include "tests/support/headless_run.h"

namespace qx {
namespace {

class TextSink : public replay::Sink {
 public:
  void writeLine(std::string_view line) override { text += line; }
  void flush() override {}
  std::string text;
};

headless::Command command(headless::CommandKind kind, std::int64_t count, const char* key = nullptr) {
  headless::Command made;
  made.kind = kind;
  made.count = count;
  if (key != nullptr) made.keys.push_back(headless::keyFromName(key));
  return made;
}

// Some ten minutes of a two-player game: paddle keys at random moments, now
// and then F1 (the options, which start play again) or Esc (the menu, and a new
// game), ended by F8.
std::vector<headless::Command> longGame() {
  using headless::CommandKind;
  std::vector<headless::Command> script;
  const auto begin = [&script] {
    for (const char* key : {"b", "2", "Enter"}) {
      script.push_back(command(CommandKind::wait, 300));
      script.push_back(command(CommandKind::key, 0, key));
    }
  };
  begin();
  static const char* const paddleKeys[] = {"a", "d", "w", "x", "j", "l", "i", ","};
  std::minstd_rand random(37);
  for (std::int64_t ms = 0; ms < 600'000;) {
    const std::int64_t wait = 20 + random() % 600;
    ms += wait;
    script.push_back(command(CommandKind::wait, wait));
    const unsigned roll = random() % 400;
    if (roll == 0) {
      script.push_back(command(CommandKind::key, 0, "Esc"));
      begin();
    } else if (roll == 1) {
      script.push_back(command(CommandKind::key, 0, "F1"));
      script.push_back(command(CommandKind::wait, 300));
      script.push_back(command(CommandKind::key, 0, "Enter"));
      script.push_back(command(CommandKind::wait, 300));
      script.push_back(command(CommandKind::key, 0, "n"));
    } else {
      script.push_back(command(CommandKind::key, 0, paddleKeys[random() % std::size(paddleKeys)]));
    }
  }
  script.push_back(command(CommandKind::key, 0, "F8"));
  return script;
}

// The first line where two recordings differ, with its number ("": none).
std::string firstDifference(const std::string& got, const std::string& wanted) {
  std::size_t at = 0;
  int line = 1;
  for (;;) {
    const std::size_t gotEnd = got.find('\n', at);
    const std::size_t wantedEnd = wanted.find('\n', at);
    const std::string a = got.substr(at, gotEnd == std::string::npos ? std::string::npos : gotEnd - at);
    const std::string b = wanted.substr(at, wantedEnd == std::string::npos ? std::string::npos : wantedEnd - at);
    if (a != b || gotEnd != wantedEnd) return "line " + std::to_string(line) + ": " + a + " | " + b;
    if (gotEnd == std::string::npos) return "";
    at = gotEnd + 1;
    ++line;
  }
}

class RunSnapshotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(::getcwd(previous_, sizeof previous_), nullptr);
    ASSERT_EQ(::chdir(scratch_.directory().c_str()), 0);
    options_.dataDirectory = scratch_.path("nodata");
  }
  void TearDown() override { ASSERT_EQ(::chdir(previous_), 0); }

  // The replay played from resume (nullptr: the start), its checks compared and
  // its run recorded again; snapshots, when given, kept as it goes.
  int play(const replay::Replay& replay, const RunSnapshot* resume, RunSnapshots* snapshots, std::string& recorded,
           bool& differs) {
    headless::Options options = options_;
    options.replay = &replay;
    headless::HeadlessHost host(std::vector<headless::Command>{}, options);
    if (resume != nullptr) host.resumeAt(resume->atUs, resume->replayKey);
    std::unique_ptr<RunSnapshots> own;
    if (snapshots == nullptr) {
      own = std::make_unique<RunSnapshots>(*host.replayKeys());
      snapshots = own.get();
    }
    Platform platform(host);
    TextSink sink;
    Recorder recorder(sink, {"headless", "2026-12-20"});
    recorder.plays(replay);
    ReplayChecker checker(replay);
    struct Both : ReplayWatch {
      Recorder& recorder;
      ReplayChecker& checker;
      Both(Recorder& r, ReplayChecker& c) : recorder(r), checker(c) {}
      void programStarts(Game& game) override {
        recorder.programStarts(game);
        checker.programStarts(game);
      }
      void programResumes(std::int64_t atUs) override { recorder.programResumes(atUs); }
      void keyEntered(std::int64_t atUs, const std::string& key) override { recorder.keyEntered(atUs, key); }
      void secondReached(std::int64_t atUs) override { recorder.secondReached(atUs); }
      void waitEnded(std::int64_t fromUs, std::int64_t toUs) override {
        recorder.waitEnded(fromUs, toUs);
        checker.waitEnded(fromUs, toUs);
      }
      void programEnded(int status) override {
        recorder.programEnded(status);
        checker.programEnded(status);
      }
    } both(recorder, checker);
    const int status = runProgram(platform, {}, &both, snapshots, resume);
    recorded = sink.text;
    differs = checker.differs();
    return status;
  }

  test::Scratch scratch_;
  char previous_[4096] = {};
  headless::Options options_;
};

TEST_F(RunSnapshotsTest, TheProgramGoesOnFromEverySnapshotAsItWentOn) {
  std::string recording;
  {
    headless::HeadlessHost host(longGame(), options_);
    Platform platform(host);
    TextSink sink;
    Recorder recorder(sink, {"headless", "2026-12-20"});
    ASSERT_EQ(runProgram(
                  platform, [&host](Game&) { host.start(); }, &recorder),
              0);
    recording = sink.text;
  }
  const replay::Replay replay = replay::parse(recording);
  ASSERT_GT(replay.end->atUs, 500'000'000);

  // Played whole, the run is kept at flow points, evenly and within bounds.
  bool differs = true;
  headless::HeadlessHost keysOnly(std::vector<headless::Command>{}, [&] {
    headless::Options options = options_;
    options.replay = &replay;
    return options;
  }());
  RunSnapshots snapshots(*keysOnly.replayKeys());
  // The snapshots read the cursor of the host that plays: kept by a run of that host.
  {
    Platform platform(keysOnly);
    ReplayChecker checker(replay);
    EXPECT_EQ(runProgram(platform, {}, &checker, &snapshots), 0);
    EXPECT_FALSE(checker.differs()) << checker.difference();
  }
  ASSERT_GE(snapshots.size(), 10U);
  EXPECT_LE(snapshots.size(), RunSnapshots::mostKept);
  EXPECT_EQ(snapshots.before(0), nullptr);

  // From each of them (and from the start) the checks all match, and the run
  // recorded again is the recording itself, byte for byte.
  std::vector<const RunSnapshot*> starts = {nullptr};
  for (std::size_t i = 0; i < snapshots.size(); ++i) starts.push_back(&snapshots[i]);
  for (const RunSnapshot* resume : starts) {
    std::string recorded;
    const int status = play(replay, resume, nullptr, recorded, differs);
    const std::string from = resume != nullptr ? std::to_string(resume->atUs) : "the start";
    EXPECT_EQ(status, 0) << from;
    EXPECT_FALSE(differs) << from;
    EXPECT_EQ(firstDifference(recorded, recording), "") << from;
  }
}

// Full, every other snapshot goes and the spacing doubles: an hour keeps no more than mostKept.
TEST_F(RunSnapshotsTest, AtMostSoManyKeptTheSpacingDoublingWhenFull) {
  std::string recording;
  {
    std::vector<headless::Command> script;
    for (const char* key : {"b", "1", "Enter"}) {
      script.push_back(command(headless::CommandKind::wait, 300));
      script.push_back(command(headless::CommandKind::key, 0, key));
    }
    // An hour of one player missing every ball: a rally every few seconds.
    script.push_back(command(headless::CommandKind::wait, 3'600'000));
    script.push_back(command(headless::CommandKind::key, 0, "F8"));
    headless::HeadlessHost host(script, options_);
    Platform platform(host);
    TextSink sink;
    Recorder recorder(sink, {"headless", "2026-12-20"});
    ASSERT_EQ(runProgram(
                  platform, [&host](Game&) { host.start(); }, &recorder),
              0);
    recording = sink.text;
  }
  const replay::Replay replay = replay::parse(recording);
  std::string recorded;
  bool differs = true;
  headless::Options options = options_;
  options.replay = &replay;
  headless::HeadlessHost host(std::vector<headless::Command>{}, options);
  RunSnapshots snapshots(*host.replayKeys());
  Platform platform(host);
  EXPECT_EQ(runProgram(platform, {}, nullptr, &snapshots), 0);
  EXPECT_LE(snapshots.size(), RunSnapshots::mostKept);
  EXPECT_GE(snapshots.size(), RunSnapshots::mostKept / 2);
  EXPECT_GT(snapshots.spacingUs(), RunSnapshots::firstSpacingUs);
  // The last one near the end: a jump back from there plays little.
  EXPECT_LT(replay.end->atUs - snapshots.before(replay.end->atUs)->atUs, 2 * snapshots.spacingUs() + 60'000'000);
  // And the program goes on from it as it went on.
  EXPECT_EQ(play(replay, snapshots.before(replay.end->atUs), nullptr, recorded, differs), 0);
  EXPECT_FALSE(differs);
  EXPECT_EQ(firstDifference(recorded, recording), "");
}

}  // namespace
}  // namespace qx
