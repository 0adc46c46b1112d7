// The hosts' files: exclusive creation, temporary files renamed over their targets, every step checked.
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
#include <filesystem>
#include <random>

namespace qx {

namespace {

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

constexpr int temporaryTries = 100;

// The file a name to be written names: where it is, whether it is there with
// its permissions, and why it cannot be written ("" when it can).
struct Target {
  std::string name;
  bool exists = false;
  unsigned mode = 0;
  bool pipe = false;  // a named pipe (refused as a file, open as a stream)
  std::string refused;
};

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

}  // namespace

std::string folderOf(const std::string& path) {
#ifdef _WIN32
  const std::size_t slash = path.find_last_of("/\\");
#else
  const std::size_t slash = path.find_last_of('/');
#endif
  if (slash == std::string::npos) return ".";
  // The root folder keeps its slash ("/", and "C:\\" on Windows).
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

void keepStandardStreamsOpen() {
#ifndef _WIN32
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this one.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
#endif
}

bool isFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(fileSystemPath(path), error);
}

bool createFolders(const std::string& path, std::string& error) {
  std::error_code code;
  std::filesystem::create_directories(fileSystemPath(path), code);
  if (!code) return true;
  error = code.message();
  return false;
}

FileRead readWholeFile(const std::string& path, std::size_t capBytes, std::string& bytes, std::string& why) {
  // Refused before it is opened: opening a device may do something of its own.
  bool directory = false;
  bool plain = false;
  if (statOf(path, directory, plain) && !plain) {
    why = directory ? "it is a folder" : "not a plain file (a pipe, a device or a socket)";
    return FileRead::failed;
  }
  const int fd = openForReading(path);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return FileRead::missing;
    why = std::strerror(errno);
    return FileRead::failed;
  }
  // Again on what was opened, which may have changed since.
  std::uint64_t size = 0;
  if (!isPlainFile(fd) || !fileSize(fd, size)) {
    closeFile(fd);
    why = "not a plain file (a pipe, a device or a socket)";
    return FileRead::failed;
  }
  if (size > capBytes) {
    closeFile(fd);
    return FileRead::tooLong;
  }
  std::string read;
  char buffer[16 * 1024];
  for (;;) {
    // At most one byte past the cap: a file that grew is found too long without reading on.
    const std::size_t room = capBytes + 1 - read.size();
    const int got = readSome(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      why = std::strerror(errno);
      closeFile(fd);
      return FileRead::failed;
    }
    if (got == 0) break;
    read.append(buffer, static_cast<std::size_t>(got));
    if (read.size() > capBytes) {
      closeFile(fd);
      return FileRead::tooLong;
    }
  }
  closeFile(fd);
  bytes = std::move(read);
  return FileRead::read;
}

std::string refusedTarget(const std::string& path) { return resolveTarget(path).refused; }

bool namesPipe(const std::string& path) { return resolveTarget(path).pipe; }

bool syncFolder(const std::string& folder) { return syncFolderOf(folder); }

FileWriter::~FileWriter() { discard(); }

bool FileWriter::createNew(const std::string& path, Durability durability) {
  discard();
  path_ = path;
  target_ = path;
  durability_ = durability;
  nameTaken_ = false;
  fd_ = openNew(path, false);
  if (fd_ < 0) {
    nameTaken_ = errno == EEXIST;
    return fail(std::strerror(errno));
  }
  created_ = true;
  return true;
}

bool FileWriter::replaceWhole(const std::string& path, std::string_view temporaryPrefix, Durability durability) {
  discard();
  path_ = path;
  durability_ = durability;
  nameTaken_ = false;
  if (path.empty()) return fail("no name");
  const Target target = resolveTarget(path);
  if (!target.refused.empty()) return fail(target.refused);
  target_ = target.name;
  replacing_ = target.exists;
  temporaryPrefix_ = temporaryPrefix;
  const std::string folder = folderOf(target_);
  fd_ = openUnnamed(folder, target.exists);
  if (fd_ >= 0) {
    unnamed_ = true;
    created_ = true;
    if (target.exists && !keepMode(fd_, target.mode)) return fail(std::strerror(errno));
    return true;
  }
  for (int tries = 0; tries < temporaryTries; ++tries) {
    const std::string name = folder + "/" + temporaryPrefix_ + randomLetters();
    fd_ = openNew(name, target.exists);
    if (fd_ >= 0) {
      temporary_ = name;
      created_ = true;
      if (target.exists && !keepMode(fd_, target.mode)) return fail(std::strerror(errno));
      return true;
    }
    if (errno != EEXIST) break;
  }
  const int code = errno;
  // The temporary file's name means nothing to the player: the folder does.
  return fail("its folder " + folder + " cannot be written: " + std::strerror(code));
}

bool FileWriter::openPipe(const std::string& path) {
  discard();
  path_ = path;
  durability_ = Durability::cached;
  nameTaken_ = false;
  const Target target = resolveTarget(path);
  if (!target.pipe) return fail(target.refused.empty() ? "not a pipe" : target.refused);
  target_ = target.name;
  fd_ = openPipeForWriting(target_);
  if (fd_ < 0) return fail(std::strerror(errno));
  published_ = true;
  return true;
}

bool FileWriter::write(std::string_view bytes) {
  if (fd_ < 0) return fail("the file is not open");
  while (!bytes.empty()) {
    const int wrote = writeSome(fd_, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return fail(wrote < 0 ? std::strerror(errno) : "nothing was written");
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

bool FileWriter::sync() {
  if (fd_ < 0) return fail("the file is not open");
  return syncFile(fd_) || fail(std::strerror(errno));
}

bool FileWriter::nameTemporary() {
  if (!unnamed_) return true;
  const std::string folder = folderOf(target_);
  for (int tries = 0; tries < temporaryTries; ++tries) {
    const std::string name = folder + "/" + temporaryPrefix_ + randomLetters();
    if (nameUnnamed(fd_, name)) {
      unnamed_ = false;
      temporary_ = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  return fail("its folder " + folder + " cannot be written: " + std::strerror(errno));
}

bool FileWriter::renameOverTarget() {
  if (temporary_.empty()) return true;
  // The target may have become a pipe or a directory while the file was written.
  const Target target = resolveTarget(path_);
  if (!target.refused.empty()) return fail(target.refused);
  if (target.name != target_) return fail("it was replaced by a link while it was written");
  std::string why;
  if (!renameOver(temporary_, target_, why)) return fail(why);
  temporary_.clear();
  return true;
}

bool FileWriter::publish() {
  if (fd_ < 0) return fail("the file is not open");
  if (published_) return true;
  if (!nameTemporary() || !renameOverTarget()) return false;
  created_ = false;
  published_ = true;
  if (durability_ == Durability::synced) syncFolderOf(folderOf(target_));
  return true;
}

bool FileWriter::finish() {
  if (fd_ < 0) return fail("the file is not open");
  const bool synced = durability_ == Durability::synced;
  if (synced && !syncFile(fd_)) return fail(std::strerror(errno));
  if (!nameTemporary()) return false;
  const int fd = fd_;
  fd_ = -1;
  if (!closeFile(fd)) return fail(std::strerror(errno));
  if (published_) return true;
  if (!renameOverTarget()) return false;
  created_ = false;
  // The new name onto the disk too, where the system can.
  if (synced) syncFolderOf(folderOf(target_));
  return true;
}

bool FileWriter::fail(const std::string& why) {
  error_ = why;
  discard();
  return false;
}

void FileWriter::discard() {
  if (fd_ >= 0) closeFile(fd_);
  fd_ = -1;
  // An unnamed file goes with its descriptor.
  if (created_ && !unnamed_) removeFile(temporary_.empty() ? path_ : temporary_);
  created_ = false;
  unnamed_ = false;
  published_ = false;
  replacing_ = false;
  temporary_.clear();
}

bool replaceFileWhole(const std::string& path, std::string_view bytes, std::string& error) {
  FileWriter file;
  if (file.replaceWhole(path) && file.write(bytes) && file.finish()) return true;
  error = file.error();
  return false;
}

std::FILE* openFile(const std::string& path, const char* mode) {
#ifdef _WIN32
  std::wstring wide;
  std::wstring wideMode;
  if (!wideName(path, wide) || !wideName(mode, wideMode)) {
    errno = EINVAL;
    return nullptr;
  }
  return ::_wfopen(wide.c_str(), wideMode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace qx
