// quorvix: the game in a desktop window.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "hosts/sdl/command_line.h"
#include "hosts/sdl/replay_folder.h"
#include "hosts/sdl/replay_recording.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/settings.h"
#include "hosts/sdl/settings_paths.h"
#include "platform/platform.h"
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
    // A file that cannot be read is left as it is.
    writable_ = found != qx::sdl::SettingsFile::unreadable;
    if (found == qx::sdl::SettingsFile::missing) save();
    return saved_;
  }

  void changed(qx::sdl::WindowChange change, const qx::sdl::Settings& now) {
    switch (change) {
      case qx::sdl::WindowChange::fullscreen: saved_.fullscreen = now.fullscreen; break;
      case qx::sdl::WindowChange::windowSize:
        saved_.windowWidth = now.windowWidth;
        saved_.windowHeight = now.windowHeight;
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
  qx::sdl::Settings saved_;
  bool writable_ = true;
};

// Today's date, as a recording's header has it.
std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const qx::sdl::CommandLine line = qx::sdl::parseCommandLine(argc, argv);
  if (line.exitStatus) return *line.exitStatus;

  SettingsKeeper keeper(line.configFile.empty() ? qx::sdl::settingsFilePath() : line.configFile);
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
