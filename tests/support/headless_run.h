// Running quorvix-headless from a test: a scratch directory, a script, the files it writes.
#pragma once

#include <string>
#include <vector>

namespace qx::test {

struct HeadlessRun {
  int status = -1;
  std::string stderrText;
};

// A fresh directory under /tmp holding a small valid title file "qxtitle.arr".
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string path(const std::string& name) const { return directory_ + "/" + name; }
  const std::string& directory() const { return directory_; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

  // Run quorvix-headless in this directory (its working directory) with the
  // given arguments and script text.
  HeadlessRun run(const std::string& script, const std::vector<std::string>& arguments = {}) const;

 private:
  std::string directory_;
};

// The bytes of a title file holding a picture of widthPixels x height of one colour.
std::string titleFile(int widthPixels, int height, int colour);

}  // namespace qx::test
