// Replays end to end: a runner session recorded and played again, a recording that differs, stops short or is
// refused, the recording of a host whose waits wake late played by the runner with every check matching, and
// a run kept to real time computing the same as one that is not.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>
#include <vector>

#include "core/game.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "platform/replay_file.h"
#include "program/program.h"
#include "program/replay.h"
#include "program/replay_runs.h"
#include "tests/support/headless_run.h"

namespace qx {
namespace {

using test::Scratch;

// Into a one-player game at speed 0, paddle keys every 150 ms with one gap of a
// second after the key at 2.55 s, F1 and a new speed, "n" to keep the scores,
// and on past a miss (the ball is never returned).
std::string sessionScript() {
  std::string script = "key b\nkey 1\nkey 0 Enter\n";
  for (int i = 1; i <= 40; ++i) {
    script += "wait " + std::string(i == 18 ? "1000" : "150") + "\nkey " + (i % 3 == 0 ? "a" : "d") + "\n";
  }
  return script + "key F1\nwait 300\nkey 7 Enter\nwait 300\nkey n\nwait 4000\n";
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The line with its word at index (from 0) replaced.
std::string withWord(const std::string& line, std::size_t index, const std::string& word) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string each; in >> each;) words.push_back(each);
  words.at(index) = word;
  std::string text;
  for (const std::string& each : words) text += (text.empty() ? "" : " ") + each;
  return text;
}

class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto run = scratch.run(sessionScript() + "state end.json\n",
                                 {"--record", "session.qxr", "--end-dump", "recorded.bin", "--clock", "10:20:30"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    recording = scratch.read("session.qxr");
  }

  Scratch scratch;
  std::string recording;
};

TEST_F(ReplayTest, ASessionPlaysAgainToTheSameEnd) {
  const replay::Replay parsed = replay::parse(recording);
  EXPECT_FALSE(parsed.cutShort);
  ASSERT_TRUE(parsed.end);
  EXPECT_EQ(parsed.header.host, "headless");
  EXPECT_EQ(parsed.header.clock.minutes, 20);
  // Every key of the script, F1, its answers and the F8 of the script's end.
  EXPECT_EQ(parsed.keys.size(), 4U + 40U + 1U + 2U + 1U + 1U);
  EXPECT_EQ(parsed.keys.back().key, scanKey(keys::f8Scan));
  EXPECT_EQ(static_cast<std::int64_t>(parsed.checks.size()), parsed.end->atUs / replay::checkIntervalUs);

  // The state at the recorded end's moment, taken in the replay by a script alongside.
  const std::string when = "wait " + std::to_string(parsed.keys.back().atUs / 1000) + "\nstate end.json\n";
  const std::string recordedState = scratch.read("end.json");
  const auto run = scratch.run(when, {"--replay", "session.qxr", "--end-dump", "replayed.bin"});
  ASSERT_EQ(run.status, 0) << run.stderrText;
  EXPECT_EQ(scratch.read("replayed.bin"), scratch.read("recorded.bin"));
  EXPECT_EQ(scratch.read("end.json"), recordedState);
}

// --real-time paces the run and changes nothing it computes: the same state at the end, and its recording
// plays again unpaced with every check matching.
TEST(RealTime, APacedRunTakesItsTimeAndComputesTheSame) {
  std::string script = "key b\nkey 1\nkey 0 Enter\n";
  for (int i = 1; i <= 8; ++i) script += std::string("wait 150\nkey ") + (i % 3 == 0 ? "a" : "d") + "\n";
  script += "wait 300\nstate end.json\n";
  Scratch paced;
  Scratch unpaced;
  const auto started = std::chrono::steady_clock::now();
  const auto pacedRun = paced.run(script, {"--real-time", "--record", "paced.qxr", "--clock", "10:20:30"});
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(pacedRun.status, 0) << pacedRun.stderrText;
  EXPECT_GE(took, std::chrono::milliseconds(1500));
  const auto unpacedRun = unpaced.run(script, {"--clock", "10:20:30"});
  ASSERT_EQ(unpacedRun.status, 0) << unpacedRun.stderrText;
  EXPECT_EQ(paced.read("end.json"), unpaced.read("end.json"));
  EXPECT_GE(replay::parse(paced.read("paced.qxr")).checks.size(), 1U);
  const auto replayed = paced.run("", {"--replay", "paced.qxr"});
  EXPECT_EQ(replayed.status, 0) << replayed.stderrText;
}

TEST_F(ReplayTest, AKeyAtAnotherTimeDiffersAtTheFirstCheckAfterIt) {
  std::vector<std::string> lines = linesOf(recording);
  // The key before the gap of a second, moved on by 0.6 s: still in order, but past a whole second.
  const auto moved = std::find(lines.begin(), lines.end(), "key 2550000 d");
  ASSERT_NE(moved, lines.end()) << recording;
  *moved = "key 3150000 d";
  const std::size_t checkLine =
      static_cast<std::size_t>(std::find(lines.begin(), lines.end(), "key 3150000 d") - lines.begin());
  ASSERT_EQ(lines[checkLine + 1].rfind("check 3000000 ", 0), 0U) << lines[checkLine + 1];
  std::swap(lines[checkLine], lines[checkLine + 1]);
  scratch.write("moved.qxr", joined(lines));

  const auto run = scratch.run("", {"--replay", "moved.qxr"});
  EXPECT_EQ(run.status, 3) << run.stderrText;
  EXPECT_NE(run.stderrText.find("differs at program time 3 s (the check of line " + std::to_string(checkLine + 1)),
            std::string::npos)
      << run.stderrText;
  EXPECT_NE(run.stderrText.find("recorded by build " + replay::parse(recording).header.build), std::string::npos)
      << run.stderrText;
}

TEST_F(ReplayTest, AFileCutInALinePlaysToTheLineBefore) {
  const std::vector<std::string> lines = linesOf(recording);
  const std::size_t whole = lines.size() / 2;
  const std::vector<std::string> kept(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(whole));
  const std::string cutLine = lines[whole].substr(0, lines[whole].size() / 2);
  scratch.write("cut.qxr", joined(kept) + cutLine);
  const replay::Replay parsed = replay::parse(joined(kept));

  const auto run = scratch.run("", {"--replay", "cut.qxr", "--end-dump", "cut.bin"});
  EXPECT_EQ(run.status, 0) << run.stderrText;
  EXPECT_NE(run.stderrText.find("stops short: played to its last whole line, line " + std::to_string(whole)),
            std::string::npos)
      << run.stderrText;
  // The picture there is the one the whole file shows at that moment.
  const std::string at = "wait " + std::to_string(parsed.lastUs / 1000) + "\ndump whole.bin\n";
  ASSERT_EQ(parsed.lastUs % 1000, 0) << "the last whole line is at a whole millisecond";
  ASSERT_EQ(scratch.run(at, {"--replay", "session.qxr"}).status, 0);
  EXPECT_EQ(scratch.read("cut.bin"), scratch.read("whole.bin"));
}

TEST_F(ReplayTest, AnotherVersionOrADamagedLineIsRefusedWithItsLine) {
  const std::vector<std::string> lines = linesOf(recording);
  const auto keyLine = static_cast<std::size_t>(
      std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("key ", 0) == 0; }) -
      lines.begin());
  const auto checkLine = static_cast<std::size_t>(
      std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) { return line.rfind("check ", 0) == 0; })
          .base() -
      lines.begin() - 1);
  struct Case {
    std::size_t line;  // from 0
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {0, "quorvix replay 3", "line 1: a replay of format version 3; this program reads versions 1 to 2"},
      {keyLine, "key 1 ab", "line " + std::to_string(keyLine + 1) + ": not a key: ab"},
      {keyLine + 1, "key -5 a", "line " + std::to_string(keyLine + 2) + ": the program time is not"},
      {checkLine, withWord(lines[checkLine], 2, "0123"), "line " + std::to_string(checkLine + 1) + ": the hash is not"},
      {lines.size() - 1, withWord(lines.back(), 2, "now"), "line " + std::to_string(lines.size()) + ": the end is"},
      {lines.size() - 1, lines.back() + " more", "line " + std::to_string(lines.size()) + ": not a key, check, show"},
      {keyLine, "show 0", "line 7: the show line's time is not a number of microseconds above 0"},
      {keyLine, "show 99000000", "line 7: the show line's time is after the replay's last line"},
      {keyLine + 1, "show 1000000", "line " + std::to_string(keyLine + 2) + ": a show line not right after the header"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> changed = lines;
    changed[c.line] = c.text;
    scratch.write("refused.qxr", joined(changed));
    const auto run = scratch.run("", {"--replay", "refused.qxr"});
    EXPECT_EQ(run.status, 2) << c.text;
    EXPECT_NE(run.stderrText.find("refused: " + c.message), std::string::npos) << run.stderrText;
  }
}

// A clip: the keys of its part and all before, shown from its start, ended by its host where the part ends with
// the game as the whole replay has it there; a clip of a clip keeps its start.
TEST_F(ReplayTest, AClipPlaysToTheStateTheWholeReplayHasAtItsEnd) {
  const auto cut = scratch.run("", {"--replay", "session.qxr", "--clip", "clip.qxr", "--from", "2.5", "--to", "0:05"});
  ASSERT_EQ(cut.status, 0) << cut.stderrText;
  const replay::Replay clip = replay::parse(scratch.read("clip.qxr"));
  EXPECT_EQ(clip.header.showFromUs, 2'500'000);
  ASSERT_TRUE(clip.end);
  EXPECT_EQ(clip.end->atUs, 5'000'000);
  EXPECT_EQ(clip.end->how, replay::EndHow::host);
  EXPECT_EQ(clip.checks.size(), 5U);
  EXPECT_EQ(clip.header.clock.minutes, 20);

  const auto played = scratch.run("", {"--replay", "clip.qxr", "--end-dump", "clip.bin"});
  ASSERT_EQ(played.status, 0) << played.stderrText;
  EXPECT_EQ(played.stderrText.find("stops short"), std::string::npos) << played.stderrText;
  ASSERT_EQ(scratch.run("wait 5000\ndump whole.bin\n", {"--replay", "session.qxr"}).status, 0);
  EXPECT_EQ(scratch.read("clip.bin"), scratch.read("whole.bin"));

  const auto again = scratch.run("", {"--replay", "clip.qxr", "--clip", "again.qxr", "--to", "4"});
  ASSERT_EQ(again.status, 0) << again.stderrText;
  EXPECT_EQ(replay::parse(scratch.read("again.qxr")).header.showFromUs, 2'500'000);
  EXPECT_EQ(scratch.run("", {"--replay", "again.qxr"}).status, 0);
}

TEST_F(ReplayTest, AClipIsOnlyCutFromAReplayThatPlaysTrueAndWithinIt) {
  std::vector<std::string> lines = linesOf(recording);
  const auto check =
      std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("check ", 0) == 0; });
  ASSERT_NE(check, lines.end());
  *check = withWord(*check, 2, "0123456789abcdef");
  scratch.write("differs.qxr", joined(lines));
  const auto differs = scratch.run("", {"--replay", "differs.qxr", "--clip", "clip.qxr", "--to", "5"});
  EXPECT_EQ(differs.status, 3) << differs.stderrText;
  EXPECT_FALSE(std::filesystem::exists(scratch.path("clip.qxr")));

  const auto late = scratch.run("", {"--replay", "session.qxr", "--clip", "clip.qxr", "--from", "99"});
  EXPECT_EQ(late.status, 2);
  EXPECT_NE(late.stderrText.find("--from 1:39.000 is not before the replay's end"), std::string::npos)
      << late.stderrText;
  EXPECT_EQ(scratch.run("", {"--clip", "clip.qxr"}).status, 2);
  EXPECT_FALSE(std::filesystem::exists(scratch.path("clip.qxr")));
}

// A clip cut off screen (the window's) is the very file the runner's --clip cuts, and it plays in the
// runner to its end; one from a replay that differs is refused with where it parts.
TEST_F(ReplayTest, ACutOffScreenIsTheRunnersClip) {
  const replay::Replay whole = replay::parse(recording);
  for (const auto& [from, to] : {std::pair{2'000'000, 5'500'000}, std::pair{1'000'000, 99'000'000}}) {
    std::string why;
    const std::optional<std::string> clip = cutClip(whole, from, to, scratch.directory(), why);
    ASSERT_TRUE(clip) << why;
    const auto cut = scratch.run("", {"--replay", "session.qxr", "--clip", "runner.qxr", "--from",
                                      std::to_string(from / 1e6), "--to", std::to_string(to / 1e6)});
    ASSERT_EQ(cut.status, 0) << cut.stderrText;
    EXPECT_EQ(*clip, scratch.read("runner.qxr"));
    scratch.write("clip.qxr", *clip);
    EXPECT_EQ(scratch.run("", {"--replay", "clip.qxr"}).status, 0);
  }
  std::string lines = recording;
  const std::size_t check = lines.find("check 2000000 ") + 14;
  lines.replace(check, 16, "0123456789abcdef");
  std::string why;
  EXPECT_FALSE(cutClip(replay::parse(lines), 1'000'000, 4'000'000, scratch.directory(), why));
  EXPECT_NE(why.find("differs at program time 2 s"), std::string::npos) << why;
}

TEST_F(ReplayTest, AReplayThatIsNoPlainFileOrTooLargeIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo(scratch.path("pipe.qxr").c_str(), 0600), 0);
  // One byte over the largest replay any host reads (a sparse file: refused by its size, never read).
  scratch.write("huge.qxr", "");
  std::filesystem::resize_file(scratch.path("huge.qxr"), replay::largestFileBytes + 1);
  const struct Case {
    std::string name;
    std::string message;
  } cases[] = {{"pipe.qxr", "not a plain file"}, {"missing.qxr", "no such file"}, {"huge.qxr", "it is over 256 MiB"}};
  for (const Case& c : cases) {
    // A pipe that nobody writes would hold a reader that waits on it for ever.
    const auto run = scratch.run("", {"--replay", c.name});
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_NE(run.stderrText.find("cannot read the replay '" + c.name + "': " + c.message), std::string::npos)
        << run.stderrText;
    // The file is at fault, not the command line.
    EXPECT_EQ(run.stderrText.find("usage:"), std::string::npos) << run.stderrText;
  }
}

// A host as a busy machine is: every wait wakes late, by up to 30 ms and now and
// then by a stall of 0.3 s; a key poll idles on for up to 40 ms unless a key
// comes; the game's work between waits takes time; keys come by the host's own
// clock, so many of them while the game computes.
class LateHost : public Host {
 public:
  LateHost(std::vector<std::pair<std::int64_t, std::string>> keys, std::string dataDirectory)
      : keys_(std::move(keys)), dataDirectory_(std::move(dataDirectory)) {}

  void attach(Platform& platform) override { platform_ = &platform; }
  std::int64_t nowUs() override { return clockUs_; }
  void waitUntilUs(std::int64_t untilUs) override {
    const std::int64_t wakeUs = std::max(clockUs_, untilUs) + lateness(30'000);
    passTo(wakeUs);
    // The close button or a signal, seen in a wait.
    if (endUs >= 0 && clockUs_ >= endUs) throw ProgramEnd{143};
    // Far behind: the clock slips back to the wait's end.
    if (clockUs_ - untilUs > 100'000) clockUs_ = untilUs;
  }
  void idleUntilUs(std::int64_t untilUs) override {
    const std::int64_t wakeUs = std::max(clockUs_, untilUs) + lateness(40'000);
    // A key wakes the idle host at once.
    if (next_ < keys_.size() && keys_[next_].first < wakeUs) {
      passTo(std::max(untilUs, keys_[next_].first));
      return;
    }
    passTo(wakeUs);
  }
  void pumpInput() override { passTo(clockUs_ + static_cast<std::int64_t>(random_() % 200)); }
  void showPicture(const GraphicsScreen&) override {}
  void startTone(int, float, std::int64_t, std::int64_t) override {}
  TimeOfDay timeOfDay() override { return {12, 34, 56}; }
  std::string dataDirectory() override { return dataDirectory_; }
  void programEnds(int, const std::string&) override {}

  int stalls = 0;
  // The host ends the program in the first wait it wakes from at or after this time.
  std::int64_t endUs = -1;

 private:
  std::int64_t lateness(std::int64_t most) {
    if (random_() % 100 == 0) {
      ++stalls;
      return 300'000;
    }
    return static_cast<std::int64_t>(random_() % static_cast<std::uint64_t>(most));
  }
  void passTo(std::int64_t us) {
    for (; next_ < keys_.size() && keys_[next_].first <= us; ++next_) {
      clockUs_ = std::max(clockUs_, keys_[next_].first);
      platform_->enterKey(keys_[next_].second);
    }
    clockUs_ = std::max(clockUs_, us);
  }

  std::vector<std::pair<std::int64_t, std::string>> keys_;
  std::size_t next_ = 0;
  std::string dataDirectory_;
  std::mt19937_64 random_{20};
  std::int64_t clockUs_ = 0;
  Platform* platform_ = nullptr;
};

// Keeps the lines, and notes a check line still unflushed when a line a second
// of program time after it is written.
class StringSink : public replay::Sink {
 public:
  void writeLine(std::string_view line) override {
    std::istringstream in{std::string(line)};
    std::string kind;
    std::int64_t atUs = 0;
    in >> kind >> atUs;
    for (const std::int64_t checkUs : unflushedChecks_) lateFlush |= atUs >= checkUs + replay::checkIntervalUs;
    if (kind == "check") unflushedChecks_.push_back(atUs);
    text += line;
  }
  void flush() override { unflushedChecks_.clear(); }
  std::string text;
  bool lateFlush = false;

 private:
  std::vector<std::int64_t> unflushedChecks_;
};

// Ended by F8, or by the host in the middle of play.
class LateHostReplay : public ::testing::TestWithParam<bool> {};

TEST_P(LateHostReplay, ARecordingOfLateWakesPlaysInTheRunnerWithEveryCheck) {
  const bool endedByHost = GetParam();
  Scratch scratch;
  // Into a two-player game, then both players' keys at random every 10 to 90 ms
  // for a minute (each a keystroke the game may take or not), with F1 and a new
  // speed on the way, and F8.
  std::vector<std::pair<std::int64_t, std::string>> keys = {
      {200'000, "b"}, {400'000, "2"}, {600'000, "3"}, {650'000, "\r"}};
  std::mt19937 random(7);
  const std::string paddleKeys = "adwxjli,";
  std::int64_t atUs = 1'000'000;
  while (atUs < 60'000'000) {
    atUs += 10'000 + static_cast<std::int64_t>(random() % 80'000);
    keys.emplace_back(atUs, std::string(1, paddleKeys[random() % paddleKeys.size()]));
    if (keys.size() == 300) {
      keys.emplace_back(atUs + 1, scanKey(keys::f1Scan));
      keys.emplace_back(atUs + 300'000, "4");
      keys.emplace_back(atUs + 400'000, "\r");
      keys.emplace_back(atUs + 500'000, "n");
      atUs += 600'000;
    }
  }
  keys.emplace_back(atUs + 100'000, scanKey(keys::f8Scan));

  LateHost host(keys, scratch.directory());
  if (endedByHost) host.endUs = 45'000'000;
  StringSink sink;
  Recorder recorder(sink, {"late", "2026-01-01"});
  Pixels endScreen{};
  {
    Platform platform(host);
    ASSERT_EQ(runProgram(platform, {}, &recorder), endedByHost ? 143 : 0);
    endScreen = platform.screen().pixels();
  }
  EXPECT_GT(host.stalls, 0);
  const replay::Replay parsed = replay::parse(sink.text);
  ASSERT_TRUE(parsed.end);
  EXPECT_EQ(parsed.end->how, endedByHost ? replay::EndHow::host : replay::EndHow::program);
  EXPECT_GT(parsed.checks.size(), endedByHost ? 40U : 55U);
  EXPECT_FALSE(sink.lateFlush);
  // The keys up to the end enter.
  EXPECT_GT(parsed.keys.size(), keys.size() * (endedByHost ? 6 : 9) / 10);

  scratch.write("late.qxr", sink.text);
  const auto run = scratch.run("", {"--replay", "late.qxr", "--end-dump", "end.bin"});
  ASSERT_EQ(run.status, 0) << run.stderrText;
  EXPECT_EQ(scratch.read("end.bin"), std::string(endScreen.begin(), endScreen.end()));
}

INSTANTIATE_TEST_SUITE_P(Ends, LateHostReplay, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& test) { return test.param ? "ByHost" : "ByF8"; });

}  // namespace
}  // namespace qx
