// The runner's output files, each written whole or not at all (platform/services/file_service.h), its errors as the
// runner's.
#pragma once

#include <string>
#include <string_view>

#include "platform/services/file_service.h"

namespace qx::headless {

// A file the runner was asked to write could not be written; the message names it.
struct OutputError {
  std::string message;
};

// Refuse at once a target that is a directory, a pipe, a device or a socket:
// the runner writes plain files only and never waits on one. Throws OutputError.
void refuseSpecialTarget(const std::string& path);

// A file being written: the bytes go to a temporary file in the target's
// folder, and commit renames it over the target, so that a reader sees the old
// file or the whole new one, never an empty or half one. Every write and the
// close are checked; a failure throws OutputError and leaves no temporary file.
class WholeFile {
 public:
  // A log written as it goes instead (the tone log): each append goes to the
  // file at once, which takes the target's place at the first, so that a run
  // killed on the way leaves what it had logged; commit then closes it.
  enum class Writing { whole = 0, asItGoes = 1 };

  explicit WholeFile(std::string path, Writing writing = Writing::whole);
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // Bytes are kept until a buffer's worth waits, then written.
  void append(std::string_view bytes);
  void commit();
  const std::string& path() const { return path_; }

 private:
  void flush();
  [[noreturn]] void fail();

  std::string path_;
  Writing writing_ = Writing::whole;
  FileWriter file_;
  std::string pending_;
};

// Write bytes to path whole (WholeFile). Throws OutputError.
void writeWholeFile(const std::string& path, std::string_view bytes);

}  // namespace qx::headless
