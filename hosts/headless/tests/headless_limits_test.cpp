// The headless runner at its edges: outputs that cannot be written, counts at their limits, long scripts,
// frames that cannot finish, stop signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hosts/headless/script.h"
#include "platform/replay_file.h"
#include "tests/support/full_file_system.h"
#include "tests/support/headless_run.h"
#include "tests/support/sanitized.h"

namespace qx {
namespace {

using test::Scratch;

struct Finished {
  int status = -1;  // the exit status, or -1 when a signal ended it
  int signal = 0;
  long maxRssKb = 0;
  std::string stderrText;
};

constexpr int closedStderr = -2;

// The runner started in the scratch directory with these arguments, its
// standard input from stdinFd, its standard error into stderr.txt, onto
// stderrFd or closed (closedStderr), and what the child does before it starts the runner (nohup's
// SIGHUP ignored, say); a run that hangs is ended by SIGALRM.
pid_t start(const Scratch& scratch, const std::vector<std::string>& arguments, int stdinFd, int stderrFd = -1,
            void (*beforeExec)() = nullptr) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(300);
    if (::chdir(scratch.directory().c_str()) != 0) ::_exit(127);
    ::dup2(stdinFd, STDIN_FILENO);
    if (stderrFd == closedStderr) {
      ::close(STDERR_FILENO);
    } else {
      const int err = stderrFd >= 0 ? stderrFd : ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, STDERR_FILENO);
    }
    if (beforeExec != nullptr) beforeExec();
    std::vector<std::string> all = {QX_HEADLESS_PATH, "--data-dir", scratch.path("nodata")};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

Finished finish(const Scratch& scratch, pid_t pid) {
  int raw = 0;
  rusage usage{};
  ::wait4(pid, &raw, 0, &usage);
  Finished result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  result.maxRssKb = usage.ru_maxrss;
  result.stderrText = scratch.read("stderr.txt");
  return result;
}

// Run a script file with these arguments.
Finished run(const Scratch& scratch, const std::string& script, std::vector<std::string> arguments = {}) {
  scratch.write("script.txt", script);
  arguments.push_back("script.txt");
  const int none = ::open("/dev/null", O_RDONLY);
  const pid_t pid = start(scratch, arguments, none);
  ::close(none);
  return finish(scratch, pid);
}

// The names in the scratch directory that the runner's temporary files would have (its outputs', its recording's).
bool temporaryFileLeft(const std::string& folder) {
  return std::system(("ls -a '" + folder + "' | grep -q '^\\.quorvix-'").c_str()) == 0;
}

// Every way of writing a file: its script or its option, for a target path.
struct Output {
  const char* name;
  std::string (*script)(const std::string& target);
  std::vector<std::string> (*arguments)(const std::string& target);
};

std::string keysThen(const std::string& command) { return "key i\nwait 100\n" + command; }
std::vector<std::string> noArguments(const std::string&) { return {}; }

const Output outputs[] = {
    {"state", [](const std::string& t) { return keysThen("state " + t + "\n"); }, noArguments},
    {"shot", [](const std::string& t) { return keysThen("shot " + t + "\n"); }, noArguments},
    {"dump", [](const std::string& t) { return keysThen("dump " + t + "\n"); }, noArguments},
    {"text", [](const std::string& t) { return keysThen("text " + t + "\n"); }, noArguments},
    {"--tones", [](const std::string&) { return keysThen(""); },
     [](const std::string& t) {
       return std::vector<std::string>{"--tones", t};
     }},
    {"--end-text", [](const std::string&) { return keysThen(""); },
     [](const std::string& t) {
       return std::vector<std::string>{"--end-text", t};
     }},
    {"--end-dump", [](const std::string&) { return keysThen(""); },
     [](const std::string& t) {
       return std::vector<std::string>{"--end-dump", t};
     }},
};

TEST(HeadlessLimits, EveryOutputIsWrittenWholeAndLeavesNoTemporaryFile) {
  for (const Output& output : outputs) {
    for (const bool linked : {false, true}) {
      Scratch scratch;
      // Through a link, the file it names is written, beside it; the link stays.
      ASSERT_EQ(::mkdir(scratch.path("real").c_str(), 0755), 0);
      scratch.write("real/out.bin", "the old file");
      if (!linked) {
        ASSERT_EQ(::rename(scratch.path("real/out.bin").c_str(), scratch.path("out.bin").c_str()), 0);
      }
      if (linked) {
        ASSERT_EQ(::symlink("real/out.bin", scratch.path("out.bin").c_str()), 0);
      }
      const Finished done = run(scratch, output.script("out.bin"), output.arguments("out.bin"));
      EXPECT_EQ(done.status, 0) << output.name << ": " << done.stderrText;
      const std::string written = scratch.read("out.bin");
      EXPECT_NE(written, "the old file") << output.name;
      EXPECT_FALSE(written.empty()) << output.name;
      struct stat info {};
      ASSERT_EQ(::lstat(scratch.path("out.bin").c_str(), &info), 0);
      EXPECT_EQ(S_ISLNK(info.st_mode), linked) << output.name;
      EXPECT_FALSE(temporaryFileLeft(scratch.directory())) << output.name;
      EXPECT_FALSE(temporaryFileLeft(scratch.path("real"))) << output.name;
    }
  }
}

TEST(HeadlessLimits, AnOutputToAPipeOrADirectoryIsRefusedAtOnce) {
  const struct {
    const char* name;
    void (*make)(const std::string& path);
  } targets[] = {
      {"pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
      {"directory", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); }},
      // Nothing under /dev is ever replaced, through a link nor by its name (/dev/stdout names
      // whatever standard output is, a plain file included).
      {"link to /dev/null", [](const std::string& path) { ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0); }},
      {"link to /dev/stdout", [](const std::string& path) { ASSERT_EQ(::symlink("/dev/stdout", path.c_str()), 0); }},
  };
  for (const auto& target : targets) {
    for (const Output& output : outputs) {
      Scratch scratch;
      target.make(scratch.path("out.bin"));
      const Finished done = run(scratch, output.script("out.bin"), output.arguments("out.bin"));
      EXPECT_EQ(done.status, 2) << output.name << " to a " << target.name << ": " << done.stderrText;
      EXPECT_NE(done.stderrText.find("'out.bin'"), std::string::npos) << done.stderrText;
      EXPECT_FALSE(temporaryFileLeft(scratch.directory())) << output.name << " to a " << target.name;
    }
  }
}

TEST(HeadlessLimits, AnOutputToAFullFileSystemFailsAndKeepsTheOldFile) {
  for (const Output& output : outputs) {
    Scratch scratch;
    const test::FullFileSystem full(scratch.path("full"));
    if (!full.mounted()) GTEST_SKIP() << test::FullFileSystem::whyNot();
    scratch.write("full/out.bin", "the old file");
    full.fill();
    const Finished done = run(scratch, output.script("full/out.bin"), output.arguments("full/out.bin"));
    EXPECT_EQ(done.status, 2) << output.name << ": " << done.stderrText;
    EXPECT_NE(done.stderrText.find("'full/out.bin'"), std::string::npos) << done.stderrText;
    EXPECT_EQ(scratch.read("full/out.bin"), "the old file") << output.name;
    EXPECT_FALSE(temporaryFileLeft(scratch.path("full"))) << output.name;
  }
}

// --record opens by the rules of every output: no device, nothing under /dev, no link that another
// user planted in a shared folder; a named pipe is streamed to on purpose.
TEST(HeadlessLimits, ARecordingRefusesADeviceAndAPlantedLinkAndStreamsToAPipe) {
  const struct {
    const char* name;
    std::string target;
    void (*make)(const Scratch& scratch);
    const char* why;
    bool asRoot;
  } targets[] = {
      {"device", "/dev/full", [](const Scratch&) {}, "it is under /dev or /proc", false},
      {"link to a device", "rec.qxr",
       [](const Scratch& scratch) { ASSERT_EQ(::symlink("/dev/full", scratch.path("rec.qxr").c_str()), 0); },
       "it is under /dev or /proc", false},
      {"directory", "rec.qxr",
       [](const Scratch& scratch) { ASSERT_EQ(::mkdir(scratch.path("rec.qxr").c_str(), 0755), 0); },
       "it is a directory", false},
      // Another user's link in a sticky folder that everyone writes in, to a file of the runner's user.
      {"planted link", "shared/rec.qxr",
       [](const Scratch& scratch) {
         ASSERT_EQ(::mkdir(scratch.path("shared").c_str(), 0755), 0);
         ASSERT_EQ(::chmod(scratch.path("shared").c_str(), 01777), 0);
         ASSERT_EQ(::symlink("../mine.qxr", scratch.path("shared/rec.qxr").c_str()), 0);
         ASSERT_EQ(::lchown(scratch.path("shared/rec.qxr").c_str(), 65534, 65534), 0);
       },
       "it is a link in a shared folder that another user owns", true},
  };
  bool skipped = false;
  for (const auto& target : targets) {
    if (target.asRoot && ::geteuid() != 0) {
      skipped = true;
      continue;
    }
    Scratch scratch;
    scratch.write("mine.qxr", "mine\n");
    target.make(scratch);
    const Finished done = run(scratch, keysThen(""), {"--record", target.target});
    EXPECT_EQ(done.status, 2) << target.name << ": " << done.stderrText;
    EXPECT_NE(done.stderrText.find("cannot write the replay " + target.target + ": " + target.why), std::string::npos)
        << done.stderrText;
    EXPECT_EQ(scratch.read("mine.qxr"), "mine\n") << target.name;
    EXPECT_FALSE(temporaryFileLeft(scratch.directory())) << target.name;
  }

  Scratch scratch;
  ASSERT_EQ(::mkfifo(scratch.path("stream.qxr").c_str(), 0600), 0);
  scratch.write("script.txt", keysThen("wait 2000\n"));
  const int none = ::open("/dev/null", O_RDONLY);
  const pid_t runner = start(scratch, {"--record", "stream.qxr", "script.txt"}, none);
  ::close(none);
  const int stream = ::open(scratch.path("stream.qxr").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(stream, 0);
  std::string streamed;
  char buffer[4096];
  for (ssize_t got = 0; (got = ::read(stream, buffer, sizeof buffer)) > 0;) streamed.append(buffer, buffer + got);
  ::close(stream);
  const Finished done = finish(scratch, runner);
  EXPECT_EQ(done.status, 0) << done.stderrText;
  const replay::Replay streamedReplay = replay::parse(streamed);
  EXPECT_TRUE(streamedReplay.end.has_value()) << streamed;
  EXPECT_EQ(streamedReplay.checks.size(), 2u) << streamed;
  if (skipped) GTEST_SKIP() << "the planted link was not tried: only root makes a link of another user";
}

// A recording takes the place of an old file only once it is whole: a run that fails keeps the old
// file as it was; one that ends puts its whole recording there.
TEST(HeadlessLimits, ARecordingReplacesAnOldFileOnlyWhenWhole) {
  Scratch scratch;
  scratch.write("old.qxr", "the old recording\n");
  const Finished failed = run(scratch, keysThen("wait 3000\nno such command\n"), {"--record", "old.qxr"});
  EXPECT_EQ(failed.status, 2) << failed.stderrText;
  EXPECT_EQ(scratch.read("old.qxr"), "the old recording\n");
  EXPECT_FALSE(temporaryFileLeft(scratch.directory()));

  const Finished ended = run(scratch, keysThen("wait 3000\n"), {"--record", "old.qxr"});
  EXPECT_EQ(ended.status, 0) << ended.stderrText;
  const std::string recording = scratch.read("old.qxr");
  const replay::Replay replay = replay::parse(recording);
  EXPECT_TRUE(replay.end.has_value()) << recording;
  EXPECT_EQ(replay.checks.size(), 3u) << recording;
  EXPECT_FALSE(temporaryFileLeft(scratch.directory()));
}

// SIGKILL gives the runner no moment of its own: what it leaves is what it wrote as it went. Its tone
// log holds the tones up to the kill, a recording that was to replace a file leaves that file whole,
// and no temporary file is left.
TEST(HeadlessLimits, AKilledRunnerLeavesItsToneLogSoFarAndNoTemporaryFile) {
  Scratch scratch;
  scratch.write("old.qxr", "the old recording\n");
  scratch.write("tones.log", "the old tone log\n");
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  // The instruction page sounds its beep; then the runner waits for more script.
  const std::string script = "key i\nwait 100\n";
  ASSERT_EQ(::write(pipeFds[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
  const pid_t runner = start(scratch, {"--tones", "tones.log", "--record", "old.qxr"}, pipeFds[0]);
  ::close(pipeFds[0]);
  // (In a recording the key enters at the first wait, a millisecond on.)
  const std::string beep = "1 800 4\n";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (scratch.read("tones.log") != beep && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(runner, SIGKILL);
  const Finished done = finish(scratch, runner);
  ::close(pipeFds[1]);
  EXPECT_EQ(done.signal, SIGKILL);
  EXPECT_EQ(scratch.read("tones.log"), beep);
  EXPECT_EQ(scratch.read("old.qxr"), "the old recording\n");
  EXPECT_FALSE(temporaryFileLeft(scratch.directory()));
}

TEST(HeadlessLimits, CountsAtTheirMaximumAreTakenAndPastItRefused) {
  const struct {
    const char* line;
    std::optional<std::int64_t> count;
  } cases[] = {
      {"wait 0", 0},
      {"wait 1000000000000", headless::maxWaitMs},
      {"wait 1000000000001", std::nullopt},
      {"wait 99999999999999999999999", std::nullopt},
      {"wait -1", std::nullopt},
      {"wait +1", std::nullopt},
      {"wait 12x", std::nullopt},
      {"frames 1000000000", headless::maxFrames},
      {"frames 1000000001", std::nullopt},
  };
  for (const auto& c : cases) {
    try {
      const std::optional<headless::Command> command = headless::parseLine(c.line, 7);
      ASSERT_TRUE(command.has_value()) << c.line;
      EXPECT_EQ(std::optional<std::int64_t>(command->count), c.count) << c.line;
    } catch (const headless::ScriptError& error) {
      EXPECT_FALSE(c.count.has_value()) << c.line << ": " << error.message;
      EXPECT_EQ(error.message.rfind("script line 7: ", 0), 0U) << error.message;
    }
  }
  // In a script, the runner names the line and ends with 2.
  Scratch scratch;
  const Finished past = run(scratch, "key i\nwait 10\nframes 1000000001\n");
  EXPECT_EQ(past.status, 2);
  EXPECT_NE(past.stderrText.find("script line 3: frames takes at most 1000000000 frames"), std::string::npos)
      << past.stderrText;
}

TEST(HeadlessLimits, TheClockFieldsHaveTheirRanges) {
  const struct {
    const char* clock;
    int status;
  } cases[] = {
      {"00:00:00", 0}, {"23:59:59", 0},        {"24:00:00", 2}, {"00:60:00", 2},
      {"00:00:60", 2}, {"99999999999:0:0", 2}, {"1:2", 2},      {"-1:00:00", 2},
  };
  Scratch scratch;
  for (const auto& c : cases) EXPECT_EQ(run(scratch, "", {"--clock", c.clock}).status, c.status) << c.clock;
}

TEST(HeadlessLimits, LinesUpToTheLongestAreReadAndMessagesQuoteLittle) {
  Scratch scratch;
  const std::string longest = "#" + std::string(headless::maxLineBytes - 1, 'x') + "\n";
  EXPECT_EQ(run(scratch, longest + "wait 10\n").status, 0);
  const Finished tooLong = run(scratch, "wait 10\n#" + std::string(headless::maxLineBytes, 'x') + "\n");
  EXPECT_EQ(tooLong.status, 2);
  EXPECT_NE(tooLong.stderrText.find("script line 2: longer than 1048576 bytes"), std::string::npos);
  EXPECT_LT(tooLong.stderrText.size(), 300U);

  const Finished odd = run(scratch, "jump\x1b[31m" + std::string(500, 'y') + "\n");
  EXPECT_EQ(odd.status, 2);
  EXPECT_EQ(odd.stderrText.find('\x1b'), std::string::npos);
  EXPECT_NE(odd.stderrText.find("'jump\\x1b[31m" + std::string(80 - 9, 'y') + "'...\n"), std::string::npos)
      << odd.stderrText;
}

TEST(HeadlessLimits, FramesWhileTheProgramWaitsForAKeyIsAnError) {
  Scratch scratch;
  // The menu waits for its key.
  const Finished menu = run(scratch, "wait 10\n# the menu\nframes 5\nstate never.json\n");
  EXPECT_EQ(menu.status, 2);
  EXPECT_NE(menu.stderrText.find("frames: the program is waiting for a key at line 3"), std::string::npos)
      << menu.stderrText;
  EXPECT_EQ(scratch.read("never.json"), "");
}

TEST(HeadlessLimits, TwentyMillionLinesOnStandardInputRunInLittleMemory) {
#ifdef QX_SANITIZED
  constexpr long lines = 2'000'000;  // the same reading, fewer lines under the sanitizers' slower code
#else
  constexpr long lines = 20'000'000;
#endif
  std::signal(SIGPIPE, SIG_IGN);  // a runner that ends early fails the test, not the writer
  // A block of a thousand commands: one wait of a millisecond and no-op frames commands.
  std::string block = "wait 1\n";
  for (int i = 1; i < 1000; ++i) block += "frames 0\n";
  const auto peakKb = [&block](long count) {
    Scratch scratch;
    int pipeFds[2];
    EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    const pid_t runner = start(scratch, {}, pipeFds[0]);
    ::close(pipeFds[0]);
    for (long written = 0; written < count; written += 1000) {
      std::size_t done = 0;
      while (done < block.size()) {
        const ssize_t wrote = ::write(pipeFds[1], block.data() + done, block.size() - done);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
      }
    }
    ::close(pipeFds[1]);
    const Finished done = finish(scratch, runner);
    EXPECT_EQ(done.status, 0) << done.stderrText;
    return done.maxRssKb;
  };
  const long few = peakKb(1000);
  const long many = peakKb(lines);
  EXPECT_LE(many, few + 4096) << lines << " lines took " << many << " kB at most, a thousand " << few << " kB";
}

TEST(HeadlessLimits, AStopSignalEndsTheRunAtOnceWithTheToneLogWhole) {
  std::signal(SIGPIPE, SIG_IGN);  // the writer of a runner that has stopped
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    for (const bool blockedOnInput : {true, false}) {
      Scratch scratch;
      int pipeFds[2];
      ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
      // The instruction page sounds its beep; then the runner either waits for
      // more script on its input or is kept busy by a stream of commands.
      const std::string script = "key i\nwait 100\n";
      ASSERT_EQ(::write(pipeFds[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
      const pid_t runner = start(scratch, {"--tones", "tones.log"}, pipeFds[0]);
      ::close(pipeFds[0]);
      std::thread busy;
      if (!blockedOnInput) {
        busy = std::thread([fd = pipeFds[1]] {
          const std::string more = "wait 1\nstate state.json\n";
          while (::write(fd, more.data(), more.size()) > 0) {
          }
        });
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ::kill(runner, number);
      const Finished done = finish(scratch, runner);
      if (busy.joinable()) busy.join();
      ::close(pipeFds[1]);
      const char* where = blockedOnInput ? "waiting for input" : "running";
      EXPECT_EQ(done.status, 128 + number) << number << " " << where << ": " << done.stderrText;
      const std::string tones = scratch.read("tones.log");
      EXPECT_NE(tones.find(" 800 4\n"), std::string::npos) << number << " " << where << ": " << tones;
      EXPECT_TRUE(!tones.empty() && tones.back() == '\n') << number << " " << where;
      EXPECT_FALSE(temporaryFileLeft(scratch.directory())) << number << " " << where;
    }
  }
}

// Started with SIGHUP ignored (as nohup starts it), the runner leaves it ignored; the others still stop it.
TEST(HeadlessLimits, NohupKeepsTheRunnerThroughAHangUp) {
  Scratch scratch;
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  const std::string script = "key i\nwait 100\n";
  ASSERT_EQ(::write(pipeFds[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
  const pid_t runner = start(scratch, {}, pipeFds[0], -1, [] { ::signal(SIGHUP, SIG_IGN); });
  ::close(pipeFds[0]);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::kill(runner, SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int raw = 0;
  EXPECT_EQ(::waitpid(runner, &raw, WNOHANG), 0) << "SIGHUP ended a runner started under nohup";
  ::kill(runner, SIGTERM);
  const Finished done = finish(scratch, runner);
  ::close(pipeFds[1]);
  EXPECT_EQ(done.status, 128 + SIGTERM) << done.stderrText;
}

// A write that fails by a signal's cause fails as a write: a standard error that nobody reads
// (SIGPIPE), a file past the size limit (SIGXFSZ). The run ends with status 2, its tone log put in
// place, no temporary file left.
TEST(HeadlessLimits, AClosedStandardErrorOrAFileSizeLimitEndsWithStatus2AndNoTemporaryFile) {
  {
    Scratch scratch;
    int errFds[2];
    ASSERT_EQ(::pipe2(errFds, O_CLOEXEC), 0);
    ::close(errFds[0]);  // nobody reads standard error
    scratch.write("script.txt", "key i\nwait 100\nno such command\n");
    const int none = ::open("/dev/null", O_RDONLY);
    const pid_t runner = start(scratch, {"--tones", "tones.log", "script.txt"}, none, errFds[1]);
    ::close(none);
    ::close(errFds[1]);
    const Finished done = finish(scratch, runner);
    EXPECT_EQ(done.signal, 0) << "ended by signal " << done.signal;
    EXPECT_EQ(done.status, 2);
    EXPECT_NE(scratch.read("tones.log").find(" 800 4\n"), std::string::npos);
    EXPECT_FALSE(temporaryFileLeft(scratch.directory()));
  }
  {
    // Started without any standard error: no file the runner opens takes its number, so the
    // message goes nowhere, not into the tone log.
    Scratch scratch;
    scratch.write("script.txt", "key i\nwait 100\nno such command\n");
    const int none = ::open("/dev/null", O_RDONLY);
    const pid_t runner = start(scratch, {"--tones", "tones.log", "script.txt"}, none, closedStderr);
    ::close(none);
    const Finished done = finish(scratch, runner);
    EXPECT_EQ(done.status, 2);
    EXPECT_EQ(scratch.read("tones.log"), "0 800 4\n");
    EXPECT_FALSE(temporaryFileLeft(scratch.directory()));
  }
  {
    Scratch scratch;
    scratch.write("script.txt", "key i\nwait 100\ndump screen.bin\n");  // 64 000 bytes
    const int none = ::open("/dev/null", O_RDONLY);
    const pid_t runner = start(scratch, {"script.txt"}, none, -1, [] {
      rlimit small{};
      small.rlim_cur = small.rlim_max = 16 * 1024;
      ::setrlimit(RLIMIT_FSIZE, &small);
    });
    ::close(none);
    const Finished done = finish(scratch, runner);
    EXPECT_EQ(done.signal, 0) << "ended by signal " << done.signal;
    EXPECT_EQ(done.status, 2) << done.stderrText;
    EXPECT_NE(done.stderrText.find("'screen.bin'"), std::string::npos) << done.stderrText;
    EXPECT_FALSE(temporaryFileLeft(scratch.directory()));
  }
}

// No key can come at a prompt before the script's wait ends: the longest wait there takes no time
// (polling it a millisecond at a time would take days). The bound is generous: far below any polling.
TEST(HeadlessLimits, TheLongestWaitAtAPromptFinishesAtOnce) {
  Scratch scratch;
  const auto started = std::chrono::steady_clock::now();
  const Finished done = run(scratch, "wait 1000000000000\nstate state.json\n");
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(done.status, 0) << done.stderrText;
  EXPECT_EQ(scratch.read("state.json").rfind("{\"time\":1000000000000,", 0), 0u) << scratch.read("state.json");
  EXPECT_LT(took, std::chrono::seconds(10));
}

}  // namespace
}  // namespace qx
