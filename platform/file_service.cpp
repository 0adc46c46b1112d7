// The hosts' files: exclusive creation, temporary files renamed over their targets, every step checked.
#include "platform/file_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>

#include "platform/wide_name.h"
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace qx {

namespace {

// The part before the last slash: "a/b/c.txt" gives "a/b". A bare name gives ".", so a temporary
// file made from it lands in the current folder.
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

// Random letters for a temporary file's name; its exclusive creation, not
// the letters, keeps it from any other file.
std::string randomLetters() {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Each thread has its own generator, so no lock is needed. The clock is mixed into the seed in
  // case the random device alone repeats itself.
  static thread_local std::mt19937_64 random([] {
    std::random_device device;
    return device() ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }());
  std::string out(8, 'x');
  // The array's closing zero byte is left out: 36 letters, indexes 0 to 35.
  for (char& c : out) c = letters[random() % (sizeof letters - 1)];
  return out;
}

// Only a name that already exists uses up a try; replaceWhole stops at once on any other error.
constexpr int temporaryTries = 100;

#ifdef _WIN32

// The host system's calls, on UTF-8 names.
int openNew(const std::string& path) {
  std::wstring wide;
  if (!wideName(path, wide)) {
    // A name that cannot be made wide sets errno as a failed open does, so callers read the reason
    // the same way in both cases.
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
  // The call takes an unsigned count and returns an int, so one request is held to 1 GiB. A short
  // count does no harm, since the callers loop.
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

int writeSome(int fd, const char* data, std::size_t size) {
  return ::_write(fd, data, static_cast<unsigned>(size > (1u << 30) ? (1u << 30) : size));
}
bool syncFile(int fd) { return ::_commit(fd) == 0; }
bool closeFile(int fd) { return ::_close(fd) == 0; }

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
  // Without the replace flag an existing target would make the move fail; write-through holds the
  // return until the move has reached the disk.
  if (::MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  const DWORD code = ::GetLastError();
  why = code == ERROR_ACCESS_DENIED ? "access denied" : "Windows error " + std::to_string(code);
  return false;
}

#else

int openNew(const std::string& path) {
  // With O_CREAT and O_EXCL the open fails on any existing name, a symbolic link included, even
  // one that points nowhere. The process's umask narrows the 0666.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// Non-blocking, so that a pipe or device of that name cannot hang the open.
int openForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

bool isPlainFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

int readSome(int fd, char* into, std::size_t size) { return static_cast<int>(::read(fd, into, size)); }

bool statOf(const std::string& path, bool& directory, bool& plain) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  directory = S_ISDIR(info.st_mode);
  plain = S_ISREG(info.st_mode);
  return true;
}

int writeSome(int fd, const char* data, std::size_t size) { return static_cast<int>(::write(fd, data, size)); }
// EINVAL and EROFS mean that what the descriptor refers to does not support syncing, so they do
// not fail the write; other errors, such as a full disk, do.
bool syncFile(int fd) { return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS; }
bool closeFile(int fd) { return ::close(fd) == 0; }
void removeFile(const std::string& path) { ::unlink(path.c_str()); }

bool renameOver(const std::string& from, const std::string& to, std::string& why) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  why = std::strerror(errno);
  return false;
}

#endif

// A UTF-8 name as the standard library's path.
std::filesystem::path fileSystemPath(const std::string& name) {
  // The char8_t string tells the path that these bytes are UTF-8; a plain char string would be
  // read in the host's own narrow encoding, which on Windows need not be UTF-8.
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

}  // namespace

bool isFolder(const std::string& path) {
  std::error_code error;
  // With an error code passed in, a missing or unreadable path gives false instead of an
  // exception.
  return !path.empty() && std::filesystem::is_directory(fileSystemPath(path), error);
}

bool createFolders(const std::string& path, std::string& error) {
  std::error_code code;
  std::filesystem::create_directories(fileSystemPath(path), code);
  if (!code) return true;
  error = code.message();
  return false;
}

// bytes is assigned only on success, so a caller's old content survives every other result. why is
// set only for failed, not for missing or tooLong.
FileRead readWholeFile(const std::string& path, std::size_t capBytes, std::string& bytes, std::string& why) {
  bool directory = false;
  bool plain = false;
  // Folders are told apart before the open because hosts differ there: POSIX opens one for
  // reading, Windows refuses with a general access error.
  if (statOf(path, directory, plain) && directory) {
    why = "it is a folder";
    return FileRead::failed;
  }
  const int fd = openForReading(path);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return FileRead::missing;
    why = std::strerror(errno);
    return FileRead::failed;
  }
  // This asks about the open descriptor, not the name, so it holds even if the name changed hands
  // after the check above.
  if (!isPlainFile(fd)) {
    closeFile(fd);
    why = "not a plain file (a pipe, a device or a socket)";
    return FileRead::failed;
  }
  std::string read;
  char buffer[16 * 1024];
  for (;;) {
    const int got = readSome(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // The reason is taken before the close, which may change errno.
      why = std::strerror(errno);
      closeFile(fd);
      return FileRead::failed;
    }
    if (got == 0) break;
    read.append(buffer, static_cast<std::size_t>(got));
    // Checked after each block, so at most one 16 KiB buffer beyond the cap is ever held. A file
    // of exactly capBytes passes; one byte more is tooLong.
    if (read.size() > capBytes) {
      closeFile(fd);
      return FileRead::tooLong;
    }
  }
  closeFile(fd);
  bytes = std::move(read);
  return FileRead::read;
}

std::string refusedTarget(const std::string& path) {
  bool directory = false;
  bool plain = false;
  if (!statOf(path, directory, plain)) return "";  // not there yet, or found out when written
  if (directory) return "it is a directory";
  if (!plain) return "not a plain file (a pipe, a device or a socket)";
  return "";
}

FileWriter::~FileWriter() { discard(); }

bool FileWriter::createNew(const std::string& path) {
  discard();
  path_ = path;
  nameTaken_ = false;
  // When this fails created_ is still false, so the discard inside fail does not delete the file
  // that already has the name.
  fd_ = openNew(path);
  if (fd_ < 0) {
    nameTaken_ = errno == EEXIST;
    return fail(std::strerror(errno));
  }
  created_ = true;
  return true;
}

bool FileWriter::replaceWhole(const std::string& path, std::string_view temporaryPrefix) {
  discard();
  path_ = path;
  nameTaken_ = false;
  if (path.empty()) return fail("no name");
  const std::string refused = refusedTarget(path);
  if (!refused.empty()) return fail(refused);
  const std::string folder = folderOf(path);
  for (int tries = 0; tries < temporaryTries; ++tries) {
    // The temporary file shares the target's folder, and so normally its file system, which a
    // rename cannot cross.
    const std::string name = folder + "/" + std::string(temporaryPrefix) + randomLetters();
    fd_ = openNew(name);
    if (fd_ >= 0) {
      temporary_ = name;
      created_ = true;
      return true;
    }
    if (errno != EEXIST) break;
  }
  return fail(std::strerror(errno));
}

bool FileWriter::write(std::string_view bytes) {
  if (fd_ < 0) return fail("the file is not open");
  // The system may take only part of the bytes: if 10 are given and 4 taken, the loop goes on with
  // the other 6. Zero counts as a failure, or the loop might never end.
  while (!bytes.empty()) {
    const int wrote = writeSome(fd_, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return fail(wrote < 0 ? std::strerror(errno) : "nothing was written");
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

bool FileWriter::finish() {
  if (fd_ < 0) return fail("the file is not open");
  // Synced before the rename, so that the target's name does not come to stand for data still
  // unwritten.
  if (!syncFile(fd_)) return fail(std::strerror(errno));
  const int fd = fd_;
  // Cleared before the close, so that a failed close does not lead discard to close the same
  // number again.
  fd_ = -1;
  if (!closeFile(fd)) return fail(std::strerror(errno));
  if (!temporary_.empty()) {
    // The target may have become a pipe or a directory while the file was written.
    const std::string refused = refusedTarget(path_);
    if (!refused.empty()) return fail(refused);
    std::string why;
    if (!renameOver(temporary_, path_, why)) return fail(why);
    temporary_.clear();
  }
  // From here the file is no longer the writer's to remove; were this left true, the destructor
  // would delete the finished file.
  created_ = false;
  return true;
}

bool FileWriter::fail(const std::string& why) {
  error_ = why;
  discard();
  return false;
}

// Closes before removing, since Windows does not delete a file this way while it is open. It can
// be called repeatedly: with nothing open or created it does nothing.
void FileWriter::discard() {
  if (fd_ >= 0) closeFile(fd_);
  fd_ = -1;
  if (created_) removeFile(temporary_.empty() ? path_ : temporary_);
  created_ = false;
  temporary_.clear();
}

bool replaceFileWhole(const std::string& path, std::string_view bytes, std::string& error) {
  FileWriter file;
  // The chain stops at the first failure, so error() keeps that step's reason; a later call would
  // overwrite it with "the file is not open".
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
