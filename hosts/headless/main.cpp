// quorvix-headless: the game on the headless host, driven by a script.
//
// quorvix-headless [OPTION...] [SCRIPT]; the options are those of the table below (--help lists them).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "core/game.h"
#include "core/game_state.h"
#include "hosts/headless/export/exports.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/output_file.h"
#include "hosts/headless/stop_signals.h"
#include "input/paddle_keys.h"
#include "online/check_watch.h"
#include "online/relay/relay.h"
#include "online/room_code.h"
#include "online/session.h"
#include "online/watch.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "platform/replay_file.h"
#include "platform/services/data_directory.h"
#include "platform/services/file_service.h"
#include "platform/services/local_time.h"
#include "platform/services/replay_read.h"
#include "platform/services/replay_sink.h"
#include "program/program.h"
#include "program/replay.h"

namespace {

using qx::headless::runFailureStatus;

// A host whose program has ended waits this long at most for its watchers to have the whole match.
constexpr std::int64_t watchersEndUs = 5'000'000;

// The runner's options, in the order its usage and --help give them.
struct RunnerOption {
  std::string_view name;
  std::string_view value;  // what follows the option; empty for a switch
  std::string_view help;
};

constexpr RunnerOption runnerOptions[] = {
    {"--clock", "HH:MM:SS", "the time of day the program starts at (default 00:00:00)"},
    {"--data-dir", "DIR", "where the title picture is when it is not in the working directory"},
    {"--tones", "FILE", "write every tone: its program time in ms, its frequency and its length in ticks"},
    {"--end-text", "FILE", "write the screen's text when the program ends"},
    {"--end-dump", "FILE", "write the screen's colour numbers when the program ends"},
    {"--record", "FILE", "record the game as a replay (.qxr)"},
    {"--replay", "FILE", "play a replay (.qxr) and check it; not with --record"},
    {"--clip", "OUT.qxr", "with --replay: cut its part from --from to --to into a replay of its own"},
    {"--video", "OUT.webm|OUT.mp4", "write the run as a video with its sound"},
    {"--gif", "OUT.gif", "write the run as an animated GIF"},
    {"--from", "TIME", "the exports (and --clip) start at this program time (seconds, or M:SS)"},
    {"--to", "TIME", "the exports (and --clip) end at this program time (seconds, or M:SS)"},
    {"--host", "", "play online as player 1: open a room on the relay and print its code"},
    {"--room", "CODE", "with --host: the room's code, chosen beforehand"},
    {"--join", "CODE", "play online in a room as player 2; not with --host"},
    {"--watch", "CODE", "watch an online match live by its watch code (or its room code); not with --host or --join"},
    {"--relay", "URL", "the relay of online games (nats://HOST:PORT)"},
    {"--real-time", "", "keep program time to real time, as a window does, instead of running as fast as it can"},
    {"--timing", "FILE", "write the real times of an online game's keys and pictures"},
    {"--help", "", "print this help and end"},
    {"--version", "", "print the version and end"},
};

// A program time of --from or --to: seconds with up to six decimals ("90",
// "12.5") or minutes and seconds ("1:30", "1:30.25"), in microseconds.
bool parseExportTime(const std::string& text, std::int64_t& us) {
  const std::size_t colon = text.find(':');
  std::int64_t minutes = 0;
  std::string_view seconds = text;
  if (colon != std::string::npos) {
    const std::string_view head(text.data(), colon);
    if (head.empty() || head.size() > 6 || head.find_first_not_of("0123456789") != std::string_view::npos) return false;
    minutes = std::stoll(std::string(head));
    seconds = std::string_view(text).substr(colon + 1);
    if (seconds.size() < 2 || seconds[0] > '5' || (seconds.size() > 2 && seconds[2] != '.')) return false;
  }
  const std::size_t point = seconds.find('.');
  const std::string_view whole = seconds.substr(0, point);
  const std::string_view part = point == std::string_view::npos ? std::string_view() : seconds.substr(point + 1);
  const auto digits = [](std::string_view d) { return d.find_first_not_of("0123456789") == std::string_view::npos; };
  if (whole.empty() || whole.size() > 9 || !digits(whole) || part.size() > 6 || !digits(part)) return false;
  if (point != std::string_view::npos && part.empty()) return false;
  std::int64_t fraction = 0;
  for (std::size_t i = 0; i < 6; ++i) fraction = fraction * 10 + (i < part.size() ? part[i] - '0' : 0);
  us = (minutes * 60 + std::stoll(std::string(whole))) * 1'000'000 + fraction;
  return true;
}

// "--clock HH:MM:SS"
std::string optionWithValue(const RunnerOption& option) {
  return std::string(option.name) + (option.value.empty() ? "" : " " + std::string(option.value));
}

// The synopsis, wrapped before 100 columns.
std::string usageText() {
  const std::string start = "usage: quorvix-headless";
  std::string text = start;
  std::size_t lineStart = 0;
  for (const RunnerOption& option : runnerOptions) {
    const std::string part = " [" + optionWithValue(option) + "]";
    if (text.size() - lineStart + part.size() > 99) {
      text += "\n";
      lineStart = text.size();
      text += std::string(start.size(), ' ');
    }
    text += part;
  }
  return text + " [SCRIPT]\n";
}

int usage(const std::string& problem) {
  std::fprintf(stderr, "quorvix-headless: %s\n%s", problem.c_str(), usageText().c_str());
  return runFailureStatus;
}

// A failure of what the options name (the relay, a file, a code), not of the
// command line: its reason alone, with no usage text after it.
int failure(const std::string& problem) {
  std::fprintf(stderr, "quorvix-headless: %s\n", problem.c_str());
  return runFailureStatus;
}

int help() {
  std::string text =
      "quorvix-headless " + qx::programVersion() +
      ": the Quorvix game without a window or a sound device, on program time, driven by a script\n"
      "of keys and waits (standard input when no SCRIPT is named); quorvix-headless(6) tells the script's "
      "commands.\n\n" +
      usageText() + "\n";
  std::size_t width = 0;
  for (const RunnerOption& option : runnerOptions) width = std::max(width, optionWithValue(option).size());
  for (const RunnerOption& option : runnerOptions) {
    std::string line = "  " + optionWithValue(option);
    line.resize(width + 4, ' ');
    text += line + std::string(option.help) + "\n";
  }
  text += "\nWithout --relay, the relay is " + std::string(qx::online::defaultRelayUrl) + ".\n";
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : runFailureStatus;
}

// One field of the clock: one or two digits, at most max.
bool clockField(std::string_view text, int max, int& into) {
  if (text.empty() || text.size() > 2) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), into);
  return error == std::errc{} && end == text.data() + text.size() && into >= 0 && into <= max;
}

// HH:MM:SS, hours at most 23, minutes and seconds at most 59.
bool parseClock(std::string_view text, qx::TimeOfDay& clock) {
  const std::size_t first = text.find(':');
  const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  qx::TimeOfDay parsed;
  if (!clockField(text.substr(0, first), 23, parsed.hours) ||
      !clockField(text.substr(first + 1, second - first - 1), 59, parsed.minutes) ||
      !clockField(text.substr(second + 1), 59, parsed.seconds)) {
    return false;
  }
  clock = parsed;
  return true;
}

// A clip's lines, into a file that takes its name only when the clip is whole.
class ClipSink : public qx::replay::Sink {
 public:
  explicit ClipSink(const std::string& path) : file_(path) {}
  void writeLine(std::string_view line) override { file_.append(line); }
  void flush() override {}
  void commit() { file_.commit(); }

 private:
  qx::headless::WholeFile file_;
};

// "1:23.5": a program time as the options give it.
std::string timeText(std::int64_t us) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(us / 60'000'000),
                static_cast<long long>(us / 1'000'000 % 60), static_cast<long long>(us / 1000 % 1000));
  return text;
}

// The script's follow: the paddle key that moves the paddle in turn toward the ball, by the game's state ("" when
// it is over the ball, or when it is not this side's turn online: ownPlayer, 0 alone). Online either side
// presses player 1's keys, which the guest's session gives as player 2's.
std::string followKey(const qx::Game& game, int ownPlayer) {
  const int player = game.platform.steeringPlayer();
  if (player == 0 || (ownPlayer != 0 && player != ownPlayer)) return "";
  const qx::GameState& s = game.state;
  const float dx = s.ballX - (player == 2 ? s.paddle2X : s.paddle1X);
  const float dy = s.ballY - (player == 2 ? s.paddle2Y : s.paddle1Y);
  if (std::max(std::abs(dx), std::abs(dy)) <= 6) return "";
  const qx::PaddleMove move = std::abs(dx) > std::abs(dy) ? (dx > 0 ? qx::PaddleMove::right : qx::PaddleMove::left)
                                                          : (dy > 0 ? qx::PaddleMove::down : qx::PaddleMove::up);
  return qx::paddleMoveKey(ownPlayer != 0 ? 1 : player, move);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else: standard streams the runner was started without are opened (so that no
  // file or pipe of its own takes their numbers), then a signal from the first moment is caught, not
  // the end of a half-started run.
  qx::keepStandardStreamsOpen();
  qx::headless::catchStopSignals();
  qx::headless::Options options;
  options.dataDirectory = qx::defaultDataDirectory();
  std::string scriptPath;
  qx::headless::ExportOptions exports;
  std::string recordPath;
  std::string replayPath;
  std::string clipPath;
  bool fromGiven = false;
  bool hostOnline = false;
  std::string joinCode;
  std::string roomCode;
  std::string watchGiven;
  std::string relayUrl = qx::online::defaultRelayUrl;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string clock;
    // The table is the runner's options: one it does not hold is unknown, whatever follows.
    const bool known = std::any_of(std::begin(runnerOptions), std::end(runnerOptions),
                                   [&argument](const RunnerOption& option) { return option.name == argument; });
    if (argument.size() > 1 && argument[0] == '-' && !known) {
      return usage("unknown option " + qx::headless::quote(argument));
    } else if (argument == "--help") {
      return help();
    } else if (argument == "--version") {
      std::printf("quorvix-headless %s\n", qx::programVersion().c_str());
      return std::fflush(stdout) == 0 ? 0 : runFailureStatus;
    } else if (argument == "--clock") {
      if (!value(clock) || !parseClock(clock, options.clock)) {
        return usage("--clock needs HH:MM:SS, at most 23:59:59");
      }
    } else if (argument == "--data-dir") {
      if (!value(options.dataDirectory)) return usage("--data-dir needs a directory");
    } else if (argument == "--tones") {
      if (!value(options.tonesPath)) return usage("--tones needs a file");
    } else if (argument == "--end-text") {
      if (!value(options.endTextPath)) return usage("--end-text needs a file");
    } else if (argument == "--end-dump") {
      if (!value(options.endDumpPath)) return usage("--end-dump needs a file");
    } else if (argument == "--video") {
      if (!value(exports.videoPath)) return usage("--video needs a file (.webm or .mp4)");
    } else if (argument == "--gif") {
      if (!value(exports.gifPath)) return usage("--gif needs a file (.gif)");
    } else if (argument == "--from" || argument == "--to") {
      std::string time;
      std::int64_t& into = argument == "--from" ? exports.fromUs : exports.toUs;
      if (!value(time) || !parseExportTime(time, into)) {
        return usage(argument + " needs a program time: seconds (90, 12.5) or M:SS (1:30)");
      }
      if (argument == "--from") fromGiven = true;
    } else if (argument == "--record") {
      if (!value(recordPath)) return usage("--record needs a file");
    } else if (argument == "--replay") {
      if (!value(replayPath)) return usage("--replay needs a file");
    } else if (argument == "--clip") {
      if (!value(clipPath)) return usage("--clip needs a file (.qxr)");
    } else if (argument == "--host") {
      hostOnline = true;
    } else if (argument == "--room") {
      if (!value(roomCode)) return usage("--room needs a room code");
    } else if (argument == "--join") {
      if (!value(joinCode)) return usage("--join needs a room code");
    } else if (argument == "--watch") {
      if (!value(watchGiven)) return usage("--watch needs a watch code or a room code");
    } else if (argument == "--relay") {
      if (!value(relayUrl)) return usage("--relay needs the relay's address (nats://HOST:PORT)");
    } else if (argument == "--real-time") {
      options.realTime = true;
    } else if (argument == "--timing") {
      if (!value(options.timingPath)) return usage("--timing needs a file");
    } else if (argument.size() > 1 && argument[0] == '-') {
      return usage("unknown option " + qx::headless::quote(argument));
    } else if (scriptPath.empty()) {
      scriptPath = argument;
    } else {
      return usage("only one script");
    }
  }

  if (!recordPath.empty() && !replayPath.empty()) return usage("--record and --replay: one or the other");
  if (hostOnline && !joinCode.empty()) return usage("--host and --join: one or the other");
  if (!roomCode.empty() && !hostOnline) return usage("--room goes with --host");
  const bool online = hostOnline || !joinCode.empty();
  const bool watching = !watchGiven.empty();
  if (watching && online) return usage("--watch watches a match, not with --host or --join");
  if (watching && !replayPath.empty()) return usage("--watch and --replay: one or the other");
  if (watching && (!exports.videoPath.empty() || !exports.gifPath.empty())) {
    return usage("--video and --gif are not for a match watched live");
  }
  if (online && !replayPath.empty()) return usage("--replay plays alone, not online");
  if (online && !exports.videoPath.empty()) return usage("--video is not for an online game");
  if (online && !exports.gifPath.empty()) return usage("--gif is not for an online game");
  const bool exporting = !exports.videoPath.empty() || !exports.gifPath.empty();
  if (!clipPath.empty() && replayPath.empty()) return usage("--clip goes with --replay");
  if (!exporting && clipPath.empty() && (exports.fromUs > 0 || exports.toUs >= 0)) {
    return usage("--from and --to go with --video, --gif or --clip");
  }
  if (exports.toUs >= 0 && exports.toUs <= exports.fromUs) return usage("--to must come after --from");

  // Online: the room is joined and both sides have said hello before the
  // program starts, from the host's time of day.
  std::unique_ptr<qx::online::Transport> transport;
  std::unique_ptr<qx::online::Session> session;
  std::unique_ptr<qx::online::Transport> watchTransport;
  std::unique_ptr<qx::online::WatchServer> watchers;
  if (online) {
    std::string code;
    const std::string given = hostOnline ? roomCode : joinCode;
    if (!given.empty()) {
      const std::optional<std::string> normal = qx::online::normalRoomCode(given);
      if (!normal) return failure("not a room code: " + qx::headless::quote(given));
      code = *normal;
    } else {
      const std::optional<qx::online::RoomBytes> bytes = qx::online::secureRoomBytes();
      if (!bytes) return failure("no secure random source for a room code");
      code = qx::online::roomCode(*bytes);
    }
    const qx::online::Role role = hostOnline ? qx::online::Role::host : qx::online::Role::guest;
    std::string why;
    transport = qx::online::connectToRelay(relayUrl, code, role, why);
    if (!transport) return failure(why);
    if (hostOnline) std::fprintf(stderr, "quorvix-headless: room %s on %s\n", code.c_str(), relayUrl.c_str());
    // The host gives its recording to the match's watchers, in a room of their own.
    if (hostOnline) {
      const std::optional<std::string> watchCode = qx::online::watchCodeFor(code);
      if (watchCode) watchTransport = qx::online::connectToRelay(relayUrl, *watchCode, qx::online::Role::host, why);
      if (!watchTransport) return usage(why);
      watchers = std::make_unique<qx::online::WatchServer>(*watchTransport, qx::online::steadyClockUs);
      options.watchers = watchers.get();
      std::fprintf(stderr, "quorvix-headless: watch code %s\n", watchCode->c_str());
    }
    session = std::make_unique<qx::online::Session>(
        *transport, qx::online::SessionOptions{role, qx::buildId(), options.clock, qx::online::steadyClockUs});
    const std::int64_t startedUs = qx::online::steadyClockUs();
    while (session->state() == qx::online::State::connecting) {
      if (const int signal = qx::headless::caughtStopSignal(); signal != 0) return 128 + signal;
      if (!hostOnline && qx::online::steadyClockUs() - startedUs > qx::online::joinLimitUs) {
        std::fprintf(stderr, "quorvix-headless: no host answered in room %s\n", code.c_str());
        return runFailureStatus;
      }
      session->poll();
      if (watchers) watchers->poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (session->state() == qx::online::State::ended) {
      std::fprintf(stderr, "quorvix-headless: %s\n", session->endMessage().c_str());
      return runFailureStatus;
    }
    while (session->state() == qx::online::State::playing && !session->readyToStart()) {
      if (const int signal = qx::headless::caughtStopSignal(); signal != 0) return 128 + signal;
      session->poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    options.clock = session->startClock();
    options.session = session.get();
    std::fprintf(stderr, "quorvix-headless: playing online, input delay %lld ms\n",
                 static_cast<long long>(session->inputDelayUs() / 1000));
  }

  // A match watched live: its recording comes from its host as it goes, from its first line; the program
  // starts once its header is in.
  std::unique_ptr<qx::online::WatchClient> watched;
  if (watching) {
    std::optional<std::string> watchCode = qx::online::normalWatchCode(watchGiven);
    if (!watchCode) {
      if (const std::optional<std::string> room = qx::online::normalRoomCode(watchGiven)) {
        watchCode = qx::online::watchCodeFor(*room);
      }
    }
    if (!watchCode) {
      if (!qx::online::relayAvailable()) return usage("online play is not in this build");
      return usage("not a watch code or a room code: " + qx::headless::quote(watchGiven));
    }
    std::string why;
    watchTransport = qx::online::connectToRelay(relayUrl, *watchCode, qx::online::Role::guest, why);
    if (!watchTransport) return usage(why);
    watched = std::make_unique<qx::online::WatchClient>(*watchTransport, qx::buildId(), qx::online::steadyClockUs);
    const std::int64_t startedUs = qx::online::steadyClockUs();
    while (!watched->started() && watched->ended().empty()) {
      if (const int signal = qx::headless::caughtStopSignal(); signal != 0) return 128 + signal;
      if (qx::online::steadyClockUs() - startedUs > qx::online::joinLimitUs) {
        std::fprintf(stderr, "quorvix-headless: no match answered to the watch code %s\n", watchCode->c_str());
        return runFailureStatus;
      }
      watched->poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!watched->ended().empty()) {
      std::fprintf(stderr, "quorvix-headless: %s\n", watched->ended().c_str());
      return runFailureStatus;
    }
    std::fprintf(stderr, "quorvix-headless: watching the match of watch code %s\n", watchCode->c_str());
    options.replay = &watched->replay();
    options.feed = watched.get();
    options.clock = watched->replay().header.clock;
  }

  // A replay is read whole before the program starts; a refused one never starts it.
  qx::replay::Replay replay;
  if (!replayPath.empty()) {
    // Read whole and bounded: a pipe or a device is refused, never waited on. The
    // file is at fault, not the command line: no usage text follows.
    std::string why;
    switch (qx::replay::readFile(replayPath, replay, why)) {
      case qx::replay::FileReading::read: break;
      case qx::replay::FileReading::unreadable:
        std::fprintf(stderr, "quorvix-headless: cannot read the replay %s: %s\n",
                     qx::headless::quote(replayPath).c_str(), why.c_str());
        return runFailureStatus;
      case qx::replay::FileReading::refused:
        std::fprintf(stderr, "quorvix-headless: %s: refused: %s\n", replayPath.c_str(), why.c_str());
        return runFailureStatus;
    }
    options.replay = &replay;
    options.clock = replay.header.clock;
    // A clip is shown from its show time: its exports, and a clip of it, start there unless told otherwise.
    if (!fromGiven) exports.fromUs = replay.header.showFromUs;
    if (exports.toUs >= 0 && exports.toUs <= exports.fromUs) {
      return usage("--to must come after the replay's show time, " + timeText(exports.fromUs));
    }
  }
  // A clip plays the replay to --to, where its host ends it: its keys and checks
  // by then, and a check of its own lines alone (the keys are the host's).
  qx::replay::Replay clipChecks;
  bool clipCut = false;
  if (!clipPath.empty()) {
    const std::int64_t lengthUs = replay.end ? replay.end->atUs : replay.lastUs;
    if (exports.fromUs >= lengthUs) {
      return usage("--from " + timeText(exports.fromUs) + " is not before the replay's end, " + timeText(lengthUs));
    }
    if (exports.toUs >= 0 && exports.toUs < lengthUs) {
      // The keys' copy ends by its host there, not as a file that stops short.
      clipChecks = qx::replay::partUpTo(replay, exports.toUs);
      replay = clipChecks;
      replay.end = qx::replay::EndRecord{exports.toUs, qx::replay::EndHow::host, 0, 0, 0};
      clipCut = true;
    }
  }
  std::unique_ptr<qx::replay::FileSink> recordSink;
  if (!recordPath.empty()) {
    // (A named pipe's open waits for its reader, or for a stop signal.)
    recordSink = std::make_unique<qx::replay::FileSink>(recordPath, qx::replay::SinkFile::replacing);
    if (const int signal = qx::headless::caughtStopSignal(); !recordSink->ok() && signal != 0) return 128 + signal;
    if (!recordSink->ok()) return failure(recordSink->error());
  }

  // The script is read as the program reaches it, from standard input when no
  // file is named (with a replay, no script unless one is named).
  int scriptFd = STDIN_FILENO;
  if (scriptPath.empty() && (!replayPath.empty() || watching)) scriptFd = -1;
  if (!scriptPath.empty()) {
    // A named pipe is a script too, read as it comes; its open waits for a writer, or for a stop signal.
    scriptFd = ::open(scriptPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (const int signal = qx::headless::caughtStopSignal(); scriptFd < 0 && signal != 0) return 128 + signal;
    if (scriptFd < 0) {
      return usage("cannot read the script " + qx::headless::quote(scriptPath) + ": " + std::strerror(errno));
    }
  }

  const auto stopOnSignal = [] {
    if (const int signal = qx::headless::caughtStopSignal(); signal != 0) throw qx::ProgramEnd{128 + signal};
  };
  try {
    std::unique_ptr<ClipSink> clipSink;
    if (!clipPath.empty()) {
      qx::headless::refuseSpecialTarget(clipPath);
      clipSink = std::make_unique<ClipSink>(clipPath);
    }
    std::unique_ptr<qx::headless::CommandSource> script;
    if (scriptFd < 0) {
      script = std::make_unique<qx::headless::CommandList>(std::vector<qx::headless::Command>{});
    } else {
      script = std::make_unique<qx::headless::ScriptReader>(scriptFd, qx::headless::stopSignalWakeFd(), stopOnSignal);
    }
    qx::headless::HeadlessHost host(std::move(script), options);
    const std::unique_ptr<qx::headless::Exports> recorder = qx::headless::openExports(exports);
    host.setRunObserver(recorder.get());
    qx::Platform platform(host);
    // The script's keys enter where the script gives them, between waits too;
    // in a recording, as on every host, only inside waits.
    platform.enterKeysBetweenWaits(recordPath.empty() && replayPath.empty() && !online && !watching);
    std::unique_ptr<qx::ReplayWatch> recording;
    std::unique_ptr<qx::ReplayChecker> checker;
    std::unique_ptr<qx::WatchPair> checkedRecording;
    qx::ReplayWatch* watch = nullptr;
    // The host's recording goes to its watchers too, kept in a file or not.
    qx::replay::Sink* recordTo = clipSink ? static_cast<qx::replay::Sink*>(clipSink.get()) : recordSink.get();
    if (watchers) {
      watchers->passOnTo(recordSink.get());
      recordTo = watchers.get();
    }
    if (recordTo != nullptr) {
      // A clip keeps its game's host and date; its build is this one, whose run its checks are.
      recording = std::make_unique<qx::Recorder>(
          *recordTo, clipSink ? qx::RecordingInfo{replay.header.host, replay.header.date, exports.fromUs}
                              : qx::RecordingInfo{"headless", qx::todaysDate()});
      watch = recording.get();
    }
    if (!replayPath.empty() || watching) {
      checker = std::make_unique<qx::ReplayChecker>(watching ? watched->replay() : clipCut ? clipChecks : replay);
      if (watch != nullptr) {
        checkedRecording = std::make_unique<qx::WatchPair>(*checker, *watch);
        watch = checkedRecording.get();
      } else {
        watch = checker.get();
      }
    }
    std::unique_ptr<qx::online::CheckWatch> onlineWatch;
    if (session) onlineWatch = std::make_unique<qx::online::CheckWatch>(*session, watch);
    int status = qx::runProgram(
        platform,
        [&host, ownPlayer = session ? (hostOnline ? 1 : 2) : 0](qx::Game& game) {
          host.setStateReporter([&game] { return qx::toJson(game.state); });
          // Online this side's player only; alone whoever is in turn.
          host.setFollower([&game, ownPlayer] { return followKey(game, ownPlayer); });
          host.start();
        },
        onlineWatch ? onlineWatch.get() : watch);
    // The match's watchers are given its recording to the end before its host goes (a few seconds at most).
    for (const std::int64_t fromUs = qx::online::steadyClockUs();
         watchers && !watchers->caughtUp() && qx::online::steadyClockUs() - fromUs < watchersEndUs &&
         qx::headless::caughtStopSignal() == 0;) {
      watchers->poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A watcher whose program ended tells the host it holds it all.
    if (watched) watched->tellHost();
    // A stop signal that came while the program ended (in an error stop's message, say) stopped the run.
    if (const int signal = qx::headless::caughtStopSignal(); signal != 0 && status < 128) status = 128 + signal;
    if (session && session->refused() > 0) {
      std::fprintf(stderr, "quorvix-headless: told %lld more %s that this game already has two players\n",
                   static_cast<long long>(session->refused()), session->refused() == 1 ? "guest" : "guests");
    }
    if (session && session->dropped() > 0) {
      std::fprintf(stderr, "quorvix-headless: dropped %lld messages that were not the game's\n",
                   static_cast<long long>(session->dropped()));
    }
    // Two games that differed: the recording shows where.
    if (session && session->differed() && status == 0) status = qx::ReplayChecker::differsStatus;
    if (!host.finishToneLog()) status = runFailureStatus;
    if (!host.finishTimingLog()) status = runFailureStatus;
    // The exports of a run that failed or was stopped by a signal are not written.
    if (recorder != nullptr && status != runFailureStatus && status < 128) {
      try {
        recorder->finish(host.nowUs());
      } catch (const qx::headless::OutputError& error) {
        if (!error.message.empty()) std::fprintf(stderr, "quorvix-headless: %s\n", error.message.c_str());
        status = runFailureStatus;
      }
    }
    // A run that failed leaves a file it would replace as it was.
    // A clip of a replay that differs, or of a run that failed or was stopped, is not written.
    if (clipSink && status != runFailureStatus && status < 128 && !checker->differs()) clipSink->commit();
    if (recordSink && status != runFailureStatus) recordSink->finish();
    if (recordSink && !recordSink->ok()) {
      std::fprintf(stderr, "quorvix-headless: %s\n", recordSink->error().c_str());
      status = runFailureStatus;
    }
    // A replay's status is its checks', whatever the recorded program's was;
    // a failure of the run or a stop signal keeps its own.
    if (checker != nullptr && !host.runFailed() && qx::headless::caughtStopSignal() == 0 &&
        status != runFailureStatus) {
      if (!checker->differs()) return 0;
      std::fprintf(stderr, "quorvix-headless: %s\n", checker->difference().c_str());
      return qx::ReplayChecker::differsStatus;
    }
    return status;
  } catch (const qx::headless::OutputError& error) {
    // An empty message: the export's helper has said why itself.
    if (!error.message.empty()) std::fprintf(stderr, "quorvix-headless: %s\n", error.message.c_str());
    return runFailureStatus;
  }
}
