// quorvix: the game in a desktop window.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hosts/sdl/command_line.h"
#include "hosts/sdl/end_signals.h"
#include "hosts/sdl/messages.h"
#include "hosts/sdl/online_links.h"
#include "hosts/sdl/replay_folder.h"
#include "hosts/sdl/replay_recording.h"
#include "hosts/sdl/run_logs.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/settings.h"
#include "hosts/sdl/settings_paths.h"
#include "hosts/sdl/window_replay_list.h"
#include "online/check_watch.h"
#include "online/relay/relay.h"
#include "online/room_code.h"
#include "online/session.h"
#include "online/watch.h"
#include "platform/platform.h"
#include "platform/replay_file.h"
#include "platform/services/file_service.h"
#include "platform/services/local_time.h"
#include "platform/services/replay_read.h"
#include "program/program.h"
#include "program/replay.h"
#include "program/run_snapshots.h"

namespace {

// How long the settings file's messages stay on the picture at start.
constexpr std::int64_t settingsNoticeUs = 8'000'000;

// The first of the settings file's messages as the picture shows it (the file by its name), and how many more.
std::string settingsNotice(const std::vector<std::string>& messages, const std::string& path) {
  std::string text = messages.front();
  const std::string prefix = "quorvix: ";
  if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
  const std::size_t at = text.find(path);
  const std::size_t slash = path.find_last_of("/\\");
  if (at != std::string::npos && slash != std::string::npos) text.replace(at, path.size(), path.substr(slash + 1));
  if (messages.size() > 1) text += " (and " + std::to_string(messages.size() - 1) + " more)";
  return "Settings: " + text;
}

// Reads the replay to watch; false (said on standard error) when it cannot be read or is refused.
bool readReplay(const std::string& path, qx::replay::Replay& replay) {
  std::string why;
  switch (qx::replay::readFile(path, replay, why)) {
    case qx::replay::FileReading::read: return true;
    case qx::replay::FileReading::unreadable: qx::sdl::fatal("cannot read the replay " + path + ": " + why); break;
    case qx::replay::FileReading::refused: qx::sdl::fatal(path + ": refused: " + why); break;
  }
  return false;
}

// Watches the replay until the window ends; a jump back runs the program again from its start.
int watchReplay(qx::sdl::SdlHost& host, const qx::replay::Replay& replay, qx::ReplayFeed* feed = nullptr) {
  qx::ReplayKeys playback(replay, feed);
  // The run kept as it plays, so that a jump back goes on from the nearest snapshot.
  qx::RunSnapshots snapshots(playback);
  qx::sdl::ReplayDifference difference;
  int status = 1;
  bool compared = false;
  // Before the platform, which takes its time of day from the host.
  host.setPlayback(&playback, nullptr);
  // A match watched live is not known ahead: it is kept as it plays, not read through first.
  host.scanReplay(snapshots, feed == nullptr);
  do {
    // Recorded from the start, so that a takeover's replay plays whole on its own.
    qx::sdl::WindowRecording recording(qx::sdl::replaysFolder(), host.settings().replaysKept);
    host.setRecording(&recording);
    qx::Platform platform(host);
    qx::Recorder recorder(recording, qx::RecordingInfo{"window", qx::todaysDate()});
    recorder.plays(replay);
    qx::sdl::PlaybackWatch watch(playback, difference, recorder);
    host.setPlayback(&playback, &watch);
    status = qx::runProgram(platform, {}, &watch, &snapshots, host.replayResume());
    compared = watch.wholeReplayCompared();
    recording.close();
    host.setRecording(nullptr);
  } while (host.replayRestarts());
  host.setPlayback(nullptr, nullptr);
  if (!difference.what.empty()) {
    qx::sdl::warning(difference.what);
    return qx::ReplayChecker::differsStatus;
  }
  // Played to its end with every check matching: 0, as the runner says; a takeover's or the player's own end keeps its
  // status.
  return compared ? 0 : status;
}

// The list of kept replays; the one chosen is watched as --replay watches one.
int watchFromList(qx::sdl::SdlHost& host, qx::replay::Replay& replay) {
  int status = 0;
  const std::optional<std::string> chosen = qx::sdl::WindowReplayList::choose(host, qx::sdl::replaysFolder(), status);
  if (!chosen) return status == qx::sdl::WindowReplayList::left ? 0 : status;
  return readReplay(*chosen, replay) ? watchReplay(host, replay) : 2;
}

// A host whose program has ended waits this long at most for its watchers to have the whole match.
constexpr std::int64_t watchersEndUs = 5'000'000;

// An online game's way in: the room on the relay, made before the window opens.
struct OnlineRoom {
  std::string code;
  std::unique_ptr<qx::online::Transport> transport;
  // The match's watch room: the host gives its recording there, a watcher takes it.
  std::string watchCode;
  std::unique_ptr<qx::online::Transport> watchTransport;
};

// The match's watch room, for a host (its watchers come there) or a watcher (line.watchCode); when it
// cannot be joined, why stays on the picture until a key, and the status to end with is returned. The host
// prints what a watcher watches with. -1: in the room.
int enterWatchRoom(qx::sdl::SdlHost& host, const qx::sdl::CommandLine& line, OnlineRoom& room) {
  const qx::sdl::Settings& settings = host.settings();
  const bool hosting = line.hostOnline;
  const std::string failing = hosting ? "Cannot play online: " : "Cannot watch: ";
  if (hosting) {
    const std::optional<std::string> code = qx::online::watchCodeFor(room.code);
    if (!code) return host.showOnlineFailure(failing + "no seal for the watchers' room");
    room.watchCode = *code;
  } else {
    room.watchCode = line.watchCode;
  }
  std::string why;
  room.watchTransport = qx::online::connectToRelay(settings.relay, room.watchCode,
                                                   hosting ? qx::online::Role::host : qx::online::Role::guest, why);
  if (!room.watchTransport) return host.showOnlineFailure(failing + why);
  if (hosting) {
    const std::string pageRelay = qx::sdl::pageRelayFor(settings.relay, settings.relayPage);
    std::printf("  watchers watch with the watch code %s: %s\n    or at: %s\n", room.watchCode.c_str(),
                qx::sdl::watchCommand(settings.relay, room.watchCode).c_str(),
                qx::sdl::watchLink(settings.pageAddress, pageRelay, room.watchCode).c_str());
    std::fflush(stdout);
  }
  return -1;
}

// Waits in the window for the match's first lines: the watching, or nullptr with the status to end with.
std::unique_ptr<qx::online::WatchClient> startWatching(qx::sdl::SdlHost& host, OnlineRoom& room, int& status) {
  auto watched =
      std::make_unique<qx::online::WatchClient>(*room.watchTransport, qx::buildId(), qx::online::steadyClockUs);
  const std::int64_t startedUs = qx::online::steadyClockUs();
  status = host.awaitStart(
      [&](std::string& failure) {
        watched->poll();
        if (watched->started()) return true;
        failure = watched->ended();
        if (failure.empty() && qx::online::steadyClockUs() - startedUs >= qx::online::joinLimitUs) {
          failure = "No match answered in " + std::to_string(qx::online::joinLimitUs / 1'000'000) + " s";
        }
        return false;
      },
      {"Watching the match of watch code", room.watchCode, "", "Waiting for the match", "", "Esc gives up"},
      "watching " + room.watchCode);
  if (status >= 0) return nullptr;
  return watched;
}

// Joins the relay in the room (a fresh one for a host without --room), the
// window saying so meanwhile; when it cannot, why stays on the picture until a
// key (and goes to standard error), and the status to end with is returned.
// The host prints the code and what a friend joins with. -1: in the room.
int enterRoom(qx::sdl::SdlHost& host, const qx::sdl::CommandLine& line, OnlineRoom& room) {
  const qx::sdl::Settings& settings = host.settings();
  room.code = line.hostOnline ? line.roomCode : line.joinCode;
  if (room.code.empty()) {
    const std::optional<qx::online::RoomBytes> bytes = qx::online::secureRoomBytes();
    if (!bytes) return host.showOnlineFailure("Cannot play online: no secure random source for a room code");
    room.code = qx::online::roomCode(*bytes);
  }
  host.showOnlineLines({"Connecting to the relay", settings.relay}, "connecting to the relay " + settings.relay);
  std::string why;
  room.transport = qx::online::connectToRelay(settings.relay, room.code,
                                              line.hostOnline ? qx::online::Role::host : qx::online::Role::guest, why);
  if (!room.transport) return host.showOnlineFailure("Cannot play online: " + why);
  if (line.hostOnline) {
    for (const std::string& printed :
         qx::sdl::invitationLines(settings.relay, settings.relayPage, settings.pageAddress, room.code)) {
      std::printf("%s\n", printed.c_str());
    }
    std::fflush(stdout);
    return enterWatchRoom(host, line, room);
  }
  return -1;
}

// Waits in the window for both sides' hellos: nullptr, with the status to end with, when the game does not start.
std::unique_ptr<qx::online::Session> startSession(qx::sdl::SdlHost& host, const qx::sdl::CommandLine& line,
                                                  OnlineRoom& room, int& status) {
  const qx::online::Role role = line.hostOnline ? qx::online::Role::host : qx::online::Role::guest;
  auto session = std::make_unique<qx::online::Session>(
      *room.transport, qx::online::SessionOptions{role, qx::buildId(), host.timeOfDay(), qx::online::steadyClockUs});
  std::vector<std::string> lines;
  std::string title;
  if (line.hostOnline) {
    lines = {"Online game in room",
             room.code,
             "",
             "Waiting for the other player",
             "",
             "A window joins with",
             "quorvix --join " + room.code,
             "",
             "Watchers watch with",
             "quorvix --watch " + room.watchCode,
             "",
             "Esc gives up"};
    const std::string pageRelay = qx::sdl::pageRelayFor(host.settings().relay, host.settings().relayPage);
    title = "room " + room.code + ": waiting for the other player - " +
            qx::sdl::joinLink(host.settings().pageAddress, pageRelay, room.code);
  } else {
    lines = {"Joining the online game in room", room.code, "", "Waiting for the host", "", "Esc gives up"};
    title = "joining room " + room.code;
  }
  status = host.awaitOnlineStart(*session, lines, title, line.hostOnline ? 0 : qx::online::joinLimitUs);
  if (status >= 0) return nullptr;
  return session;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else: standard streams the window was started without are opened (so that no
  // file or pipe of its own takes their numbers), then a signal from the first moment is noted, not
  // the end of a half-started window.
  qx::keepStandardStreamsOpen();
  qx::sdl::catchEndSignals();
  qx::sdl::useParentConsole();
  const std::vector<std::string> arguments = qx::sdl::utf8Arguments(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  const qx::sdl::CommandLine line = qx::sdl::parseCommandLine(static_cast<int>(pointers.size()), pointers.data());
  if (line.exitStatus) return *line.exitStatus;

  const std::string settingsPath = line.configFile.empty() ? qx::sdl::settingsFilePath() : line.configFile;
  qx::sdl::keepLogBeside(settingsPath);
  qx::replay::Replay replay;
  if (!line.replayFile.empty() && !readReplay(line.replayFile, replay)) return 2;

  if (settingsPath.empty()) {
#ifdef _WIN32
    qx::sdl::warning("no application data folder: the settings are not kept (--config FILE names a file)");
#else
    qx::sdl::warning(
        "no home folder (HOME is not set to an absolute path): the settings are not kept (--config FILE names a "
        "file for them)");
#endif
  }
  qx::sdl::SettingsKeeper keeper(settingsPath);
  std::vector<std::string> messages;
  // For the benchmark (bench/sdl/run.sh): how often the window is drawn; for the tests: the tones the game
  // starts. Made before the window, which writes their last lines as it closes.
  const std::string statsPath = qx::sdl::environmentUtf8("QX_SDL_STATS");
  const std::string tonesPath = qx::sdl::environmentUtf8("QX_SDL_TONES");
  std::unique_ptr<qx::sdl::RunLogs> logs;
  if (!statsPath.empty() || !tonesPath.empty()) logs = std::make_unique<qx::sdl::RunLogs>(tonesPath, statsPath);
  qx::sdl::SdlHost host(line.over(keeper.load(messages)));
  host.setObserver(logs.get());
  for (const std::string& message : messages) qx::sdl::warnLine(message);
  host.setDataDirectory(line.dataDirectory);
  host.onWindowChange([&keeper](qx::sdl::WindowChange change, const qx::sdl::Settings& now) {
    std::vector<std::string_view> names;
    switch (change) {
      case qx::sdl::WindowChange::fullscreen: names = {"fullscreen"}; break;
      case qx::sdl::WindowChange::windowSize: names = {"window_width", "window_height", "maximised"}; break;
      case qx::sdl::WindowChange::sound: names = {"mute"}; break;
    }
    const std::string message = keeper.changed(now, names);
    if (!message.empty()) qx::sdl::warnLine(message);
  });
#ifdef _WIN32
  // The window's size in the display's real pixels at any scaling, as the manifest declares too
  // (a build without the manifest's resources has only this).
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
#endif
  std::string error;
  if (!host.open(error)) {
    qx::sdl::fatal(error);
    return 1;
  }
  if (!messages.empty()) host.showNotice(settingsNotice(messages, settingsPath), settingsNoticeUs);
  if (line.replaysList) {
    const int status = watchFromList(host, replay);
    host.close();
    return status;
  }
  if (!line.replayFile.empty()) {
    const int status = watchReplay(host, replay);
    host.close();
    return status;
  }
  // A match watched live is a replay whose lines arrive as it goes.
  if (!line.watchCode.empty()) {
    OnlineRoom watchRoom;
    int status = enterWatchRoom(host, line, watchRoom);
    const std::unique_ptr<qx::online::WatchClient> watched =
        status < 0 ? startWatching(host, watchRoom, status) : nullptr;
    if (watched) {
      status = watchReplay(host, watched->replay(), watched.get());
      watched->tellHost();
    }
    host.close();
    return status;
  }
  // Online, the program starts once both sides have said hello, from the host's time of day.
  OnlineRoom room;
  std::unique_ptr<qx::online::Session> session;
  if (line.online()) {
    int status = enterRoom(host, line, room);
    if (status < 0) session = startSession(host, line, room, status);
    if (!session) {
      host.close();
      return status;
    }
    host.setSession(session.get());
  }
  qx::sdl::WindowRecording recording(qx::sdl::replaysFolder(), host.settings().replaysKept);
  host.setRecording(&recording);
  int status = 1;
  {
    qx::Platform platform(host);
    // The host's recording goes to the match's watchers too.
    std::unique_ptr<qx::online::WatchServer> watchers;
    if (room.watchTransport) {
      watchers = std::make_unique<qx::online::WatchServer>(*room.watchTransport, qx::online::steadyClockUs, &recording);
      host.setWatchers(watchers.get());
    }
    qx::Recorder recorder(watchers ? static_cast<qx::replay::Sink&>(*watchers) : recording,
                          qx::RecordingInfo{"window", qx::todaysDate()});
    // Online, the checks go to the other side too, and the program's end tells it.
    std::unique_ptr<qx::online::CheckWatch> onlineWatch;
    if (session) onlineWatch = std::make_unique<qx::online::CheckWatch>(*session, &recorder);
    status = qx::runProgram(platform, {}, onlineWatch ? static_cast<qx::ReplayWatch*>(onlineWatch.get()) : &recorder);
    // The watchers are given the match to its end before the window goes (a few seconds at most).
    for (const std::int64_t fromUs = qx::online::steadyClockUs();
         watchers && !watchers->caughtUp() && qx::online::steadyClockUs() - fromUs < watchersEndUs &&
         qx::sdl::endSignal() == 0;) {
      watchers->poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    host.setWatchers(nullptr);
  }
  recording.close();
  if (recording.failed() && !recording.path().empty())
    qx::sdl::warning("the replay " + recording.path() + " is not whole");
  host.setRecording(nullptr);
  if (session) {
    host.setSession(nullptr);
    if (session->refused() > 0) {
      qx::sdl::warning("told " + std::to_string(session->refused()) +
                       " more guests that this game already has two players");
    }
    if (session->dropped() > 0) {
      qx::sdl::warning("dropped " + std::to_string(session->dropped()) + " messages that were not the game's");
    }
    // Two games that differed: the replays show where.
    if (session->differed()) {
      if (recording.started()) qx::sdl::warning("this side's replay is " + recording.path());
      if (status == 0) status = qx::ReplayChecker::differsStatus;
    }
  }
  // F6 at the menu: the list, in the same window (Esc there ends it, as --replays does).
  if (!session && host.takeReplaysListAsk()) status = watchFromList(host, replay);
  host.close();
  // A signal that came while the program ended stopped it.
  if (const int signal = qx::sdl::endSignal(); signal != 0 && status < 128) status = 128 + signal;
  return status;
}
