// A folder of a test's own: made by mkdtemp (never a fixed name another user could plant), removed afterwards.
#pragma once

#include <string>

namespace qx::test {

class TempFolder {
 public:
  // Under $TMPDIR, else /tmp, named after what (letters only).
  explicit TempFolder(const std::string& what = "test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace qx::test
