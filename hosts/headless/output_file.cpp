// Writing the runner's output files whole.
#include "hosts/headless/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hosts/headless/script.h"

namespace qx::headless {

namespace {

constexpr std::size_t flushBytes = 64 * 1024;

// The mode a new file gets: read and write for all, less the umask.
mode_t newFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void refuseSpecialTarget(const std::string& path) {
  if (path.empty()) throw OutputError{"cannot write a file without a name"};
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return;  // not there yet, or found out when written
  if (S_ISDIR(info.st_mode)) throw OutputError{"cannot write " + quote(path) + ": it is a directory"};
  if (!S_ISREG(info.st_mode)) {
    throw OutputError{"cannot write " + quote(path) + ": not a plain file (a pipe, a device or a socket)"};
  }
}

WholeFile::WholeFile(std::string path) : path_(std::move(path)) {
  refuseSpecialTarget(path_);
  std::string pattern = folderOf(path_) + "/.quorvix-headless-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) fail(std::strerror(errno));
  temporary_ = name.data();
  if (::fchmod(fd_, newFileMode()) != 0) fail(std::strerror(errno));
}

WholeFile::~WholeFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void WholeFile::append(std::string_view bytes) {
  pending_.append(bytes);
  if (pending_.size() >= flushBytes) flush();
}

void WholeFile::flush() {
  std::size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t wrote = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) fail(wrote < 0 ? std::strerror(errno) : "nothing was written");
    done += static_cast<std::size_t>(wrote);
  }
  pending_.clear();
}

void WholeFile::commit() {
  flush();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail(std::strerror(errno));
  // The target may have become a pipe or a directory while the file was written.
  refuseSpecialTarget(path_);
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) fail(std::strerror(errno));
  temporary_.clear();
}

void WholeFile::fail(const std::string& what) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  throw OutputError{"cannot write " + quote(path_) + ": " + what};
}

void writeWholeFile(const std::string& path, std::string_view bytes) {
  WholeFile file(path);
  file.append(bytes);
  file.commit();
}

}  // namespace qx::headless
