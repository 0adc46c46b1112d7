// The window's recording: held lines, the file made when play is reached, F10's mark.
#include "hosts/sdl/replay_recording.h"

#include <cerrno>
#include <cstring>

#include "hosts/sdl/replay_folder.h"
#include "platform/services/file_service.h"

namespace qx::sdl {

namespace {

#ifdef _WIN32
constexpr char separator = '\\';
#else
constexpr char separator = '/';
#endif

// The last part of a path.
std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The kept name is new: a file already there is never replaced.
bool renameFile(const std::string& from, const std::string& to) {
  FileWriter claim;
  if (!claim.createNew(to) || !claim.finish()) return false;
  if (renameRecording(from, to)) {
    syncFolder(folderOf(to));  // the new name onto the disk
    return true;
  }
  removeRecording(to);
  return false;
}

}  // namespace

void WindowRecording::writeLine(std::string_view line) {
  if (sink_ != nullptr) {
    sink_->writeLine(line);
  } else if (!dropped_) {
    held_ += line;
  }
}

void WindowRecording::flush() {
  if (sink_ == nullptr || failed_) return;
  sink_->flush();
  if (sink_->ok()) return;
  failed_ = true;
  const std::string& reason = sink_->reason();
  const bool full = reason == std::strerror(ENOSPC)
#ifdef EDQUOT
                    || reason == std::strerror(EDQUOT)
#endif
      ;
  if (told_) told_("This game is not being recorded: " + (full ? std::string("disk full") : reason), sink_->error());
}

bool WindowRecording::start(const std::tm& local, std::string& error) {
  if (sink_ != nullptr) return true;
  dropped_ = true;
  if (folder_.empty()) {
    error = "no folder for the replays (no home)";
    return false;
  }
  if (!createFolders(folder_, error)) return false;
  // The first free name: a new file, never one that is there.
  for (int attempt = 1;; ++attempt) {
    path_ = folder_ + separator + replayFileName(local, attempt);
    sink_ = std::make_unique<replay::FileSink>(path_, replay::SinkFile::fresh);
    if (sink_->ok()) break;
    if (!sink_->nameTaken() || attempt >= 100) {
      error = sink_->error();
      sink_.reset();
      path_.clear();
      return false;
    }
  }
  sink_->writeLine(held_);
  held_.clear();
  flush();
  if (failed_) {
    error = sink_->error();
    path_.clear();  // no file was left
    return false;
  }
  pruneRecordings(folder_, keep_);
  return true;
}

bool WindowRecording::keep(std::string& error) {
  if (sink_ == nullptr || path_.empty()) {
    error = "no replay is being recorded";
    return false;
  }
  if (kept_) return true;
  kept_ = true;
  const std::string kept = folder_ + separator + keptName(fileNameOf(path_));
  if (renameFile(path_, kept)) {
    path_ = kept;
  } else {
    // Windows renames no open file: once it is closed.
    renameWaits_ = true;
  }
  return true;
}

void WindowRecording::close() {
  if (sink_ == nullptr) return;
  flush();
  if (!sink_->finish()) failed_ = true;
  sink_.reset();
  if (renameWaits_) {
    renameWaits_ = false;
    const std::string kept = folder_ + separator + keptName(fileNameOf(path_));
    if (renameFile(path_, kept)) path_ = kept;
  }
}

}  // namespace qx::sdl
