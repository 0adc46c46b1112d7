// F7's clips: cut here, written under the first free name, and their videos made by the runner in the background.
#include "hosts/sdl/window_clips.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

// Handed to posix_spawn below, so the runner inherits this process's environment.
extern char** environ;
#endif

#include "hosts/sdl/replay_recording.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/settings_paths.h"
#include "platform/services/file_service.h"
#include "platform/services/replay_read.h"
#include "program/key_source.h"
#include "program/replay_runs.h"

namespace qx::sdl {

namespace {

// The most clips of one name; the first free number is taken.
constexpr int lastNumber = 9999;

#ifdef _WIN32
constexpr char separator = '\\';
#else
constexpr char separator = '/';
#endif

// The clip written as quorvix-clip-N.qxr with the first N whose .qxr and .mp4 are both free; its path
// without the extension, or "" with why.
std::string writeClip(const std::string& folder, const std::string& text, std::string& why) {
  std::string ignored;  // a folder that cannot be made is said by the file that cannot be made in it
  createFolders(folder, ignored);
  std::string prefix = folder.empty() ? std::string(".") : folder;
  // A folder that already ends in a separator is left as it is; on Windows a forward slash counts
  // as one too.
  if (prefix.back() != '/' && prefix.back() != separator) prefix += separator;
  // With quorvix-clip-1.mp4 and quorvix-clip-2.qxr present, 1 is skipped by the video check, 2 by
  // createNew, and the clip becomes quorvix-clip-3.
  for (int n = 1; n <= lastNumber; ++n) {
    const std::string stem = prefix + "quorvix-clip-" + std::to_string(n);
    std::error_code error;
    // The char8_t cast makes the path be read as UTF-8 on every platform. The overload with an
    // error code does not throw; a lookup that fails counts as no video there.
    if (std::filesystem::exists(std::filesystem::path(reinterpret_cast<const char8_t*>((stem + ".mp4").c_str())),
                                error)) {
      continue;
    }
    FileWriter file;
    if (!file.createNew(stem + ".qxr")) {
      // Only a taken name moves on to the next number; other errors end the search and are
      // reported through why.
      if (file.nameTaken()) continue;
      why = file.error();
      return {};
    }
    if (file.write(text) && file.finish()) return stem;
    why = file.error();
    return {};
  }
  why = "no free number up to " + std::to_string(lastNumber);
  return {};
}

#ifndef _WIN32

bool isExecutable(const std::string& path) {
  struct stat info {};
  // The regular-file test matters because directories usually carry the execute bit as well.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Reads what the runner has said so far (its standard error never fills up and holds it).
void drain(int fd, std::string& into) {
  char buffer[4096];
  // The pipe is non-blocking, so the loop ends when it is empty for now (-1) as well as at its end
  // (0).
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) into.append(buffer, static_cast<std::size_t>(got));
}

// The runner's last line that says why, without its name.
std::string reasonIn(const std::string& said) {
  std::string line;
  std::size_t end = said.size();
  while (end > 0 && line.empty()) {
    const std::size_t start = said.find_last_of("\r\n", end - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    line = said.substr(from, end - from);
    end = start == std::string::npos ? 0 : start;
  }
  const std::string name = "quorvix-headless: ";
  if (line.rfind(name, 0) == 0) line.erase(0, name.size());
  return line.empty() ? "the runner failed" : line;
}

#endif

}  // namespace

std::string clipRunner() {
#ifdef _WIN32
  return {};
#else
  char path[4096];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  // readlink does not end the text with a zero, so the string is built from the returned length.
  const std::string self(path, static_cast<std::size_t>(length));
  const std::string folder = self.substr(0, self.find_last_of('/') + 1);
  // Installed beside the window; in a build tree, in the runner's own folder.
  for (const std::string& candidate : {folder + "quorvix-headless", folder + "../headless/quorvix-headless"}) {
    if (isExecutable(candidate)) return candidate;
  }
  return {};
#endif
}

// Waits for each runner still at work, so closing can take as long as the videos do; no child is
// left unreaped. A wait interrupted by a signal is repeated.
WindowClips::~WindowClips() {
#ifndef _WIN32
  for (Video& video : videos_) {
    int status = 0;
    while (::waitpid(static_cast<pid_t>(video.process), &status, 0) < 0 && errno == EINTR) {
    }
    ::close(video.errors);
  }
#endif
}

std::string WindowClips::save(const replay::Replay& replay, std::int64_t nowUs, const std::string& folder,
                              const std::string& dataDirectory) {
  // Clamped to 0, so early in a game the clip starts at the beginning and is shorter.
  const std::int64_t fromUs = std::max<std::int64_t>(0, nowUs - clipLastUs);
  if (nowUs <= 0) return "no clip: nothing has been played yet";
  std::string why;
  const std::optional<std::string> clip = cutClip(replay, fromUs, nowUs, dataDirectory, why);
  if (!clip) return "no clip: " + why;
  const std::string stem = writeClip(folder, *clip, why);
  if (stem.empty()) return "cannot save the clip in " + folder + ": " + why;
  const std::string saved =
      "clip of " + ReplayKeys::timeText(fromUs) + " to " + ReplayKeys::timeText(nowUs) + " saved as " + stem + ".qxr";
#ifdef _WIN32
  return saved;
#else
  const std::string runner = clipRunner();
  if (runner.empty()) return saved + " (no video: the runner quorvix-headless is not installed)";
  int errors[2];
  // Close-on-exec keeps both ends from leaking into the runner, and the non-blocking read end lets
  // finished() poll without stalling the window.
  if (::pipe2(errors, O_CLOEXEC | O_NONBLOCK) != 0) return saved + " (no video: cannot start the runner)";
  std::vector<std::string> arguments = {runner,        "--data-dir", dataDirectory, "--replay",
                                        stem + ".qxr", "--video",    stem + ".mp4"};
  // Removes "--data-dir" and its empty value together, so "--replay" directly follows the runner.
  // It must come before argv is filled, which points into these strings.
  if (dataDirectory.empty()) arguments.erase(arguments.begin() + 1, arguments.begin() + 3);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The copy made as standard error does not inherit close-on-exec, so it alone survives into the
  // runner.
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  pid_t process = -1;
  const int spawned = ::posix_spawn(&process, runner.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(errors[1]);
  // posix_spawn returns the error number itself instead of setting errno, so anything but 0 is a
  // failure.
  if (spawned != 0) {
    ::close(errors[0]);
    return saved + " (no video: cannot start " + runner + ")";
  }
  // From here the entry owns the process and the pipe's read end, until finished() or the
  // destructor reaps the one and closes the other.
  videos_.push_back({stem + ".mp4", process, errors[0], {}});
  return saved + "; its video is being made";
#endif
}

// Polls without blocking and returns one notice for each video that has ended since the last call;
// those still running stay in the list.
std::vector<std::string> WindowClips::finished() {
  std::vector<std::string> notices;
#ifndef _WIN32
  for (auto video = videos_.begin(); video != videos_.end();) {
    drain(video->errors, video->said);
    int status = 0;
    // With WNOHANG the result is 0 while the runner is still working, and its own process number
    // once it has been reaped.
    if (::waitpid(static_cast<pid_t>(video->process), &status, WNOHANG) != video->process) {
      ++video;
      continue;
    }
    // Drained again because the runner may have written its last words between the first drain and
    // its exit; they are still in the pipe.
    drain(video->errors, video->said);
    ::close(video->errors);
    // A runner killed by a signal has no exit status and counts as failed too.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      notices.push_back("video saved as " + video->path);
    } else {
      notices.push_back("no video " + video->path + ": " + reasonIn(video->said));
    }
    video = videos_.erase(video);
  }
#endif
  return notices;
}

void SdlHost::saveClip() {
  const std::string folder =
      settings_.screenshotFolder.empty() ? picturesFolder() : expandHome(settings_.screenshotFolder);
  // While a replay is being shown, the clip is cut from its keys in memory, not from a recording.
  if (replay_ != nullptr && mode_ == replay_.get()) {
    notify(clips_.save(replay_->keys().replay(), nowUs(), folder, dataDirectory()));
    return;
  }
  // The game played: its recording so far, up to its last whole second or key.
  if (recording_ == nullptr || !recording_->started()) {
    notify("no clip: this game is not being recorded");
    return;
  }
  // The recording is read back from its file, so what is still buffered has to reach it first.
  recording_->flush();
  replay::Replay replay;
  std::string why;
  if (replay::readFile(recording_->path(), replay, why) != replay::FileReading::read) {
    notify("no clip: " + why);
    return;
  }
  notify(clips_.save(replay, nowUs(), folder, dataDirectory()));
}

}  // namespace qx::sdl
