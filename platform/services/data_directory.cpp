// The default data directory: beside the build the program runs from, or where it is installed.
#include "platform/services/data_directory.h"

#ifdef _WIN32
#include <windows.h>

#include <vector>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qx {

#ifdef _WIN32

// On Windows the program's data is beside its .exe, wherever the folder was unpacked.
std::string defaultDataDirectory() {
  std::vector<wchar_t> path(MAX_PATH);
  DWORD length = 0;
  while ((length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) == path.size()) {
    path.resize(path.size() * 2);
  }
  if (length == 0) return ".";
  const std::wstring executable(path.data(), length);
  const std::size_t separator = executable.find_last_of(L"\\/");
  if (separator == std::wstring::npos || separator == 0) return ".";
  const std::wstring folder = executable.substr(0, separator);
  // As UTF-8, the form the file calls take back.
  const int bytes =
      ::WideCharToMultiByte(CP_UTF8, 0, folder.data(), static_cast<int>(folder.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, folder.data(), static_cast<int>(folder.size()), utf8.data(), bytes, nullptr,
                        nullptr);
  return utf8;
}

#else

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
  const std::string here = executableDirectory();
#ifdef QX_BUILD_DATA_DIR
  const std::string build = QX_BUILD_BINARY_DIR;
  if (!here.empty() && here.compare(0, build.size() + 1, build + "/") == 0) return QX_BUILD_DATA_DIR;
#endif
  // An installed program finds share/quorvix beside its bin, wherever it was installed.
  if (!here.empty() && isDirectory(here + "/../share/quorvix")) return here + "/../share/quorvix";
#ifdef QX_BUILD_DATA_DIR
  if (isDirectory(QX_INSTALL_DATA_DIR)) return QX_INSTALL_DATA_DIR;
  return QX_BUILD_DATA_DIR;
#else
  // A release build knows no build folder: its data is where it is installed.
  return QX_INSTALL_DATA_DIR;
#endif
}

#endif

}  // namespace qx
