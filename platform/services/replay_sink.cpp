// A recording's file: its name taken at the first whole lines, or once it is whole; every write checked.
#include "platform/services/replay_sink.h"

namespace qx::replay {

FileSink::FileSink(const std::string& path, SinkFile how) : path_(path) {
  bool opened = false;
  if (how == SinkFile::fresh) {
    opened = file_.createNew(path);
    nameTaken_ = file_.nameTaken();
  } else if (namesPipe(path)) {
    // (The open waits for the pipe's reader.)
    opened = file_.openPipe(path);
  } else {
    opened = file_.replaceWhole(path);
    publishAtFlush_ = opened && !file_.replacesFile();
  }
  if (!opened) fail();
}

FileSink::~FileSink() {
  // A file at its name keeps what was written; a replacement goes with its writer.
  if (finished_ || !publishAtFlush_) return;
  lastSync_ = {};
  flush();
}

void FileSink::fail() {
  if (!failed_) error_ = "cannot write the replay " + path_ + ": " + file_.error();
  failed_ = true;
}

void FileSink::writeLine(std::string_view line) {
  if (ok()) pending_ += line;
}

void FileSink::flush() {
  if (!ok() || pending_.empty()) return;
  if (!file_.write(pending_)) return fail();
  pending_.clear();
  if (publishAtFlush_ && !file_.publish()) return fail();
  // Onto the disk at most once a real second, so that a power cut keeps the
  // file up to a second or so before it, and a fast run is not held back.
  const auto now = std::chrono::steady_clock::now();
  if (now - lastSync_ < std::chrono::seconds(1)) return;
  lastSync_ = now;
  if (!file_.sync()) fail();
}

bool FileSink::finish() {
  if (finished_) return ok();
  finished_ = true;
  if (ok() && !pending_.empty() && !file_.write(pending_)) fail();
  pending_.clear();
  if (ok() && !file_.finish()) fail();
  return ok();
}

}  // namespace qx::replay
