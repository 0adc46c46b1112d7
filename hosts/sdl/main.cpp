// quorvix: the game in a desktop window.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "hosts/sdl/command_line.h"
#include "hosts/sdl/local_time.h"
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

// The settings file: read at the start, written with the defaults when there
// is none, and kept up to date with what the player changes in the window.
// The command line's choices hold for this run only; they are not written.
class SettingsKeeper {
 public:
  SettingsKeeper(std::string path) : path_(std::move(path)) {}

  qx::sdl::Settings load() {
    if (path_.empty()) return saved_;
    std::vector<std::string> messages;
    const qx::sdl::SettingsFile found = qx::sdl::loadSettingsFile(path_, saved_, messages);
    for (const std::string& message : messages) std::fprintf(stderr, "%s\n", message.c_str());
    messages_ = messages;
    // A file that cannot be read is left as it is.
    writable_ = found != qx::sdl::SettingsFile::unreadable;
    if (found == qx::sdl::SettingsFile::missing) save();
    return saved_;
  }

  // What reading the file reported (a refused value, an unknown name), for the window to show too.
  const std::vector<std::string>& messages() const { return messages_; }

  void changed(qx::sdl::WindowChange change, const qx::sdl::Settings& now) {
    switch (change) {
      case qx::sdl::WindowChange::fullscreen: saved_.fullscreen = now.fullscreen; break;
      case qx::sdl::WindowChange::windowSize:
        saved_.windowWidth = now.windowWidth;
        saved_.windowHeight = now.windowHeight;
        saved_.maximised = now.maximised;
        break;
      case qx::sdl::WindowChange::sound: saved_.mute = now.mute; break;
    }
    save();
  }

 private:
  void save() {
    if (path_.empty() || !writable_) return;
    std::string error;
    if (!qx::sdl::saveSettingsFile(path_, saved_, error)) {
      std::fprintf(stderr, "quorvix: the settings are not kept: %s\n", error.c_str());
      writable_ = false;  // said once
    }
  }

  std::string path_;
  std::vector<std::string> messages_;
  qx::sdl::Settings saved_;
  bool writable_ = true;
};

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
  if (messages.size() > 1) text += " (and " + std::to_string(messages.size() - 1) + " more on standard error)";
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
  std::fprintf(stderr, "quorvix: %s\n", message.c_str());
#ifdef _WIN32
  // A window program has no console to read it in.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Quorvix", message.c_str(), nullptr);
#endif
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
    std::fprintf(stderr, "quorvix: %s\n", playback.difference.c_str());
    return qx::ReplayChecker::differsStatus;
  }
  // Played to its end with every check matching: 0, as the runner says; a takeover's or the player's own end keeps its
  // status.
  return compared ? 0 : status;
}

}  // namespace

int main(int argc, char** argv) {
  const qx::sdl::CommandLine line = qx::sdl::parseCommandLine(argc, argv);
  if (line.exitStatus) return *line.exitStatus;

  qx::replay::Replay replay;
  if (!line.replayFile.empty() && !readReplay(line.replayFile, replay)) return 2;

  const std::string settingsPath = line.configFile.empty() ? qx::sdl::settingsFilePath() : line.configFile;
  SettingsKeeper keeper(settingsPath);
  qx::sdl::SdlHost host(line.over(keeper.load()));
  host.setDataDirectory(line.dataDirectory);
  host.onWindowChange(
      [&keeper](qx::sdl::WindowChange change, const qx::sdl::Settings& now) { keeper.changed(change, now); });
  // For the benchmark (bench/sdl/run.sh): how often the window is drawn.
  if (const char* stats = std::getenv("QX_SDL_STATS")) host.writeStatsTo(stats);
  // For the tests: the tones the game starts.
  if (const char* tones = std::getenv("QX_SDL_TONES")) host.writeTonesTo(tones);
  std::string error;
  if (!host.open(error)) {
    std::fprintf(stderr, "quorvix: %s\n", error.c_str());
    return 1;
  }
  if (!keeper.messages().empty()) host.showNotice(settingsNotice(keeper.messages(), settingsPath), settingsNoticeUs);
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
  if (recording.failed()) std::fprintf(stderr, "quorvix: the replay %s is not whole\n", recording.path().c_str());
  host.setRecording(nullptr);
  host.close();
  return status;
}
