// quorvix: the game in a desktop window.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/sdl/command_line.h"
#include "hosts/sdl/end_signals.h"
#include "hosts/sdl/local_time.h"
#include "hosts/sdl/messages.h"
#include "hosts/sdl/replay_folder.h"
#include "hosts/sdl/replay_recording.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/settings.h"
#include "hosts/sdl/settings_paths.h"
#include "platform/file_service.h"
#include "platform/platform.h"
#include "platform/replay_file.h"
#include "program/program.h"
#include "program/replay.h"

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

// Today's date, as a recording's header has it.
std::string today() {
  const std::time_t now = std::time(nullptr);
  const std::tm local = qx::sdl::localTime(now);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// Reads the replay to watch; false (said on standard error) when it cannot be read or is refused.
bool readReplay(const std::string& path, qx::replay::Replay& replay) {
  std::string text;
  std::string why;
  std::string message;
  switch (qx::readWholeFile(path, std::size_t{1} << 30, text, why)) {
    case qx::FileRead::read:
      try {
        replay = qx::replay::parse(text);
        return true;
      } catch (const qx::replay::FormatError& error) {
        message = path + ": refused: " + error.message;
      }
      break;
    case qx::FileRead::missing: message = "cannot read the replay " + path + ": no such file"; break;
    case qx::FileRead::tooLong: message = "cannot read the replay " + path + ": too long"; break;
    case qx::FileRead::failed: message = "cannot read the replay " + path + ": " + why; break;
  }
  qx::sdl::fatal(message);
  return false;
}

// Watches the replay until the window ends; a jump back runs the program again from its start.
int watchReplay(qx::sdl::SdlHost& host, const qx::replay::Replay& replay) {
  qx::sdl::ReplayPlayback playback(replay);
  int status = 1;
  bool compared = false;
  // Before the platform, which takes its time of day from the host.
  host.setPlayback(&playback, nullptr);
  do {
    // Recorded from the start, so that a takeover's replay plays whole on its own.
    qx::sdl::WindowRecording recording(qx::sdl::replaysFolder(), host.settings().replaysKept);
    host.setRecording(&recording);
    qx::Platform platform(host);
    qx::Recorder recorder(recording, qx::RecordingInfo{"window", today()});
    qx::sdl::PlaybackWatch watch(playback, recorder);
    host.setPlayback(&playback, &watch);
    status = qx::runProgram(platform, {}, &watch);
    compared = watch.wholeReplayCompared();
    recording.close();
    host.setRecording(nullptr);
  } while (host.replayRestarts());
  host.setPlayback(nullptr, nullptr);
  if (!playback.difference.empty()) {
    qx::sdl::warning(playback.difference);
    return qx::ReplayChecker::differsStatus;
  }
  // Played to its end with every check matching: 0, as the runner says; a takeover's or the player's own end keeps its
  // status.
  return compared ? 0 : status;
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
  qx::sdl::SdlHost host(line.over(keeper.load(messages)));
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
  // For the benchmark (bench/sdl/run.sh): how often the window is drawn.
  if (const std::string stats = qx::sdl::environmentUtf8("QX_SDL_STATS"); !stats.empty()) host.writeStatsTo(stats);
  // For the tests: the tones the game starts.
  if (const std::string tones = qx::sdl::environmentUtf8("QX_SDL_TONES"); !tones.empty()) host.writeTonesTo(tones);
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
  if (!line.replayFile.empty()) {
    const int status = watchReplay(host, replay);
    host.close();
    return status;
  }
  // Every session that reaches play is recorded.
  qx::sdl::WindowRecording recording(qx::sdl::replaysFolder(), host.settings().replaysKept);
  host.setRecording(&recording);
  int status = 1;
  {
    qx::Platform platform(host);
    qx::Recorder recorder(recording, qx::RecordingInfo{"window", today()});
    status = qx::runProgram(platform, {}, &recorder);
  }
  recording.close();
  if (recording.failed()) qx::sdl::warning("the replay " + recording.path() + " is not whole");
  host.setRecording(nullptr);
  host.close();
  // A signal that came while the program ended stopped it.
  if (const int signal = qx::sdl::endSignal(); signal != 0 && status < 128) status = 128 + signal;
  return status;
}
