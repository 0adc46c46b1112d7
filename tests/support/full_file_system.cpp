// A small tmpfs, filled.
#include "tests/support/full_file_system.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx::test {

FullFileSystem::FullFileSystem(std::string folder) : folder_(std::move(folder)) {
  ::mkdir(folder_.c_str(), 0755);
  // The mount is tried only as root, and mounted_ records whether it worked, so the destructor
  // never unmounts what was not mounted here.
  mounted_ = ::geteuid() == 0 && ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=256k") == 0;
}

FullFileSystem::~FullFileSystem() {
  if (mounted_) ::umount(folder_.c_str());
}

void FullFileSystem::fill() const {
  const int fd = ::open((folder_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const std::string block(4096, 'x');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // Once no part of a block goes in, single bytes take whatever is left.
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

}  // namespace qx::test
