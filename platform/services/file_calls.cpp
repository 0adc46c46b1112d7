// The host system's file calls on UTF-8 names, for the file service: the POSIX ones and the Windows ones.
#include "platform/services/file_calls.h"

#include "platform/services/file_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>

#include "platform/services/wide_name.h"
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

namespace qx::file_calls {

// Random letters for a temporary file's name; its exclusive creation, not
// the letters, keeps it from any other file.
std::string randomLetters() {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static thread_local std::mt19937_64 random([] {
    std::random_device device;
    return device() ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }());
  std::string out(8, 'x');
  for (char& c : out) c = letters[random() % (sizeof letters - 1)];
  return out;
}

#ifdef _WIN32

// The host system's calls, on UTF-8 names.
int openNew(const std::string& path, bool /*ownerOnly*/) {
  std::wstring wide;
  if (!wideName(path, wide)) {
    errno = EINVAL;
    return -1;
  }
  return ::_wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

int openForReading(const std::string& path) {
  std::wstring wide;
  if (!wideName(path, wide)) {
    errno = EINVAL;
    return -1;
  }
  return ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

bool isPlainFile(int fd) {
  struct _stat64 info {};
  return ::_fstat64(fd, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
}

int readSome(int fd, char* into, std::size_t size) {
  return ::_read(fd, into, static_cast<unsigned>(size > (1u << 30) ? (1u << 30) : size));
}

bool statOf(const std::string& path, bool& directory, bool& plain) {
  std::wstring wide;
  struct _stat64 info {};
  if (!wideName(path, wide) || ::_wstat64(wide.c_str(), &info) != 0) return false;
  directory = (info.st_mode & _S_IFMT) == _S_IFDIR;
  plain = (info.st_mode & _S_IFMT) == _S_IFREG;
  return true;
}

// What a name to be written names: on Windows the name itself (no links are
// followed, nor permissions kept).
Target resolveTarget(const std::string& path) {
  Target target;
  target.name = path;
  bool directory = false;
  bool plain = false;
  if (!statOf(path, directory, plain)) return target;
  target.exists = true;
  if (directory) {
    target.refused = "it is a directory";
  } else if (!plain) {
    target.refused = "not a plain file (a pipe, a device or a socket)";
  }
  return target;
}

bool fileSize(int fd, std::uint64_t& size) {
  struct _stat64 info {};
  if (::_fstat64(fd, &info) != 0) return false;
  size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool keepMode(int /*fd*/, unsigned /*mode*/) { return true; }

int writeSome(int fd, const char* data, std::size_t size) {
  return ::_write(fd, data, static_cast<unsigned>(size > (1u << 30) ? (1u << 30) : size));
}
bool syncFile(int fd) { return ::_commit(fd) == 0; }
bool seekFile(int fd, std::int64_t offset) { return ::_lseeki64(fd, offset, SEEK_SET) == offset; }
// MoveFileExW's MOVEFILE_WRITE_THROUGH puts a rename on the disk itself.
bool syncFolderOf(const std::string& /*folder*/) { return true; }
bool closeFile(int fd) { return ::_close(fd) == 0; }

// Windows has no unnamed files: a replacement is a named temporary file.
int openUnnamed(const std::string& /*folder*/, bool /*ownerOnly*/) { return -1; }
bool nameUnnamed(int /*fd*/, const std::string& /*path*/) { return false; }

// A named pipe is not a file name on Windows.
int openPipeForWriting(const std::string& /*path*/) {
  errno = ENOTSUP;
  return -1;
}

void removeFile(const std::string& path) {
  std::wstring wide;
  if (wideName(path, wide)) ::_wunlink(wide.c_str());
}

// Renames from over to (replacing it); false with why.
bool renameOver(const std::string& from, const std::string& to, std::string& why) {
  std::wstring wideFrom;
  std::wstring wideTo;
  if (!wideName(from, wideFrom) || !wideName(to, wideTo)) {
    why = "the name is not UTF-8";
    return false;
  }
  if (::MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  const DWORD code = ::GetLastError();
  why = code == ERROR_ACCESS_DENIED ? "access denied" : "Windows error " + std::to_string(code);
  return false;
}

#else

// Made by this call alone, never through a link; a file that replaces one
// starts private and takes the old one's permissions before anything is in it.
int openNew(const std::string& path, bool ownerOnly) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ownerOnly ? 0600 : 0666);
}

// Non-blocking, so that a pipe or device of that name cannot hang the open.
int openForReading(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool isPlainFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

bool fileSize(int fd, std::uint64_t& size) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

int readSome(int fd, char* into, std::size_t size) { return static_cast<int>(::read(fd, into, size)); }

bool statOf(const std::string& path, bool& directory, bool& plain) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  directory = S_ISDIR(info.st_mode);
  plain = S_ISREG(info.st_mode);
  return true;
}

namespace {

bool startsWithFolder(const std::string& name, std::string_view folder) {
  return name.compare(0, folder.size(), folder) == 0 && (name.size() == folder.size() || name[folder.size()] == '/');
}

// The system's devices and its view of the processes: nothing there is ever
// replaced (/dev/stdout names whatever standard output is).
bool underSystemFolder(const std::string& name) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(name, error);
  const std::string normal = error ? name : absolute.lexically_normal().string();
  return startsWithFolder(normal, "/dev") || startsWithFolder(normal, "/proc");
}

// The system's own rule for links (Linux's protected_symlinks): a link in a
// folder that everyone may write in and that keeps each one's names (the
// sticky bit, as /tmp) is followed only when its owner is the follower or
// the folder's owner.
bool mayFollow(const std::string& link, const struct stat& linkInfo) {
  struct stat folder {};
  if (::stat(folderOf(link).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == folder.st_uid;
}

}  // namespace

// What a name to be written names, through its links.
Target resolveTarget(const std::string& path) {
  constexpr int mostLinks = 40;  // as the system's own limit
  Target target;
  std::string name = path;
  for (int links = 0;; ++links) {
    if (underSystemFolder(name)) {
      target.refused = "it is under /dev or /proc";
      return target;
    }
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0) {
      target.name = name;  // not there yet, or found out when written
      return target;
    }
    if (!S_ISLNK(info.st_mode)) {
      target.name = name;
      target.exists = true;
      target.mode = static_cast<unsigned>(info.st_mode & 0777);  // no set-user or set-group bit on a new file
      if (S_ISDIR(info.st_mode)) {
        target.refused = "it is a directory";
      } else if (!S_ISREG(info.st_mode)) {
        target.refused = "not a plain file (a pipe, a device or a socket)";
        target.pipe = S_ISFIFO(info.st_mode);
      }
      return target;
    }
    if (links == mostLinks) {
      target.refused = std::strerror(ELOOP);
      return target;
    }
    if (!mayFollow(name, info)) {
      target.refused = "it is a link in a shared folder that another user owns";
      return target;
    }
    char to[4096];
    const ssize_t length = ::readlink(name.c_str(), to, sizeof to);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof to) {
      target.refused = length < 0 ? std::strerror(errno) : "its link is too long";
      return target;
    }
    const std::string next(to, static_cast<std::size_t>(length));
    name = next[0] == '/' ? next : folderOf(name) + "/" + next;
  }
}

bool keepMode(int fd, unsigned mode) { return ::fchmod(fd, static_cast<mode_t>(mode)) == 0; }

int writeSome(int fd, const char* data, std::size_t size) { return static_cast<int>(::write(fd, data, size)); }
bool syncFile(int fd) { return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS; }
bool seekFile(int fd, std::int64_t offset) { return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) == offset; }
bool closeFile(int fd) { return ::close(fd) == 0; }
void removeFile(const std::string& path) { ::unlink(path.c_str()); }

// A file in folder without a name (Linux's O_TMPFILE), so that a process
// killed while it writes leaves nothing behind; -1 where the system or the
// file system has none, or where it could not be named later. It starts
// private, as openNew's, when it replaces a file.
int openUnnamed(const std::string& folder, bool ownerOnly) {
#if defined(__linux__) && defined(O_TMPFILE)
  if (::access("/proc/self/fd", X_OK) != 0) return -1;
  return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, ownerOnly ? 0600 : 0666);
#else
  (void)folder;
  (void)ownerOnly;
  return -1;
#endif
}

// Gives an unnamed file a new name (which must be free); false with errno.
bool nameUnnamed(int fd, const std::string& path) {
#if defined(__linux__) && defined(O_TMPFILE)
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
#else
  (void)fd;
  (void)path;
  errno = ENOTSUP;
  return false;
#endif
}

// Waits for the program that reads the pipe, as a stream to it is meant to.
int openPipeForWriting(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); }

bool syncFolderOf(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
  ::close(fd);
  return synced;
}

bool renameOver(const std::string& from, const std::string& to, std::string& why) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  why = std::strerror(errno);
  return false;
}

#endif

// A UTF-8 name as the standard library's path.
std::filesystem::path fileSystemPath(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

}  // namespace qx::file_calls
