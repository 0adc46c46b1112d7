// The hosts' recordings on a file: a new file of its own, or a file a recording replaces only when whole, or a pipe.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/replay_file.h"
#include "platform/services/file_service.h"

namespace qx::replay {

// How a recording's file is opened: a new file of its own, never over
// another's name; or at a name given for it, where a named pipe is streamed to
// and a plain file is replaced only by a recording that is whole.
enum class SinkFile { fresh = 0, replacing = 1 };

// A sink on a file, written as it goes: each flush hands the lines to the
// system, and at most once a real second onto the disk. The file takes its
// name at the first flush whose lines are written, so that a recording that
// fails before it leaves no empty file; one that replaces a file takes its
// place only when finished, so that a run that fails or is killed keeps the
// old file whole. A write that fails is remembered and the rest dropped;
// what the file already holds stays.
class FileSink : public Sink {
 public:
  FileSink(const std::string& path, SinkFile how);
  // Not finished: a replacement that has not taken its place goes.
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  void writeLine(std::string_view line) override;
  void flush() override;
  // The last lines written, the file onto the disk and in place; false when that failed.
  bool finish();
  bool ok() const { return !failed_; }
  // A fresh file's name was taken already.
  bool nameTaken() const { return nameTaken_; }
  // What went wrong, for a message.
  const std::string& error() const { return error_; }
  // The system's reason alone ("No space left on device").
  const std::string& reason() const { return file_.error(); }

 private:
  void fail();
  FileWriter file_;
  std::string pending_;
  bool publishAtFlush_ = true;
  bool finished_ = false;
  bool failed_ = false;
  bool nameTaken_ = false;
  std::chrono::steady_clock::time_point lastSync_{};
  std::string path_;
  std::string error_;
};

}  // namespace qx::replay
