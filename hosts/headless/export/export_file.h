// Where an export's bytes go: the runner's file rules, in one place.
#pragma once

#include <string>
#include <string_view>

namespace qx::headless {

// The target of an export: refused at once when it is a directory, a pipe or
// a device; written whole at the end (a temporary file beside it, renamed over
// it). Throws OutputError.
class ExportFile {
 public:
  explicit ExportFile(std::string path);
  void write(std::string_view bytes) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace qx::headless
