// The default data directory: beside the build the program runs from, or where it is installed.
#include "platform/data_directory.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qx {

namespace {

bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder of the running executable, or "" where the host cannot tell.
std::string executableDirectory() {
  char path[4096];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  const std::string executable(path, static_cast<std::size_t>(length));
  return executable.substr(0, executable.rfind('/'));
}

}  // namespace

std::string defaultDataDirectory() {
  const std::string build = QX_BUILD_BINARY_DIR;
  const std::string here = executableDirectory();
  if (!here.empty() && here.compare(0, build.size() + 1, build + "/") == 0) return QX_BUILD_DATA_DIR;
  // An installed program finds share/quorvix beside its bin, wherever it was installed.
  if (!here.empty() && isDirectory(here + "/../share/quorvix")) return here + "/../share/quorvix";
  if (isDirectory(QX_INSTALL_DATA_DIR)) return QX_INSTALL_DATA_DIR;
  return QX_BUILD_DATA_DIR;
}

}  // namespace qx
