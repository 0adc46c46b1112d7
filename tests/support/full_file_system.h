// A file system that is full: a small tmpfs mounted on a test's folder and filled to its last byte.
#pragma once

#include <string>

namespace qx::test {

class FullFileSystem {
 public:
  // Mounts it on folder (made if missing); mounted() says whether the system let it (root only).
  explicit FullFileSystem(std::string folder);
  ~FullFileSystem();
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;
  bool mounted() const { return mounted_; }
  // Why a test that needs it is skipped, when it is not mounted.
  static const char* whyNot() { return "mounting a small tmpfs needs root and a system that lets it"; }
  // Takes every byte that is left.
  void fill() const;

 private:
  std::string folder_;
  bool mounted_ = false;
};

}  // namespace qx::test
