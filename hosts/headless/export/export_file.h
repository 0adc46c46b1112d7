// Where an export's bytes go: the runner's file rules, in one place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/services/file_service.h"

namespace qx::headless {

// The target of an export: refused at once when it is a directory, a pipe or
// a device. Either written whole at the end (write), or written as it goes
// (start, put, seek, commit): into a temporary file beside it that commit
// renames over it, so that a run that fails or is stopped leaves the old file
// and nothing of the new one. Throws OutputError.
class ExportFile {
 public:
  explicit ExportFile(std::string path);
  void write(std::string_view bytes) const;

  void start();
  void put(std::string_view bytes);
  // Goes on writing at offset bytes from the start.
  void seek(std::int64_t offset);
  void commit();

  const std::string& path() const { return path_; }

 private:
  [[noreturn]] void fail() const;

  std::string path_;
  FileWriter file_;
};

}  // namespace qx::headless
