// Reading the title image file, and the host conditions that become the program's file errors.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include "platform/services/wide_name.h"
#endif

#include <cerrno>
#include <cstring>

namespace qx {

std::string fileErrorMessage(int number) {
  switch (number) {
    case fileErrors::illegalFunctionCall: return "Illegal function call";
    case fileErrors::fileNotFound: return "File not found";
    case fileErrors::badFileMode: return "Bad file mode";
    case fileErrors::deviceIoError: return "Device I/O Error";
    case fileErrors::inputPastEnd: return "Input past end";
    case fileErrors::badFileName: return "Bad file name";
    case fileErrors::diskNotReady: return "Disk not Ready";
    default: return "Unprintable error";
  }
}

namespace {

// How a failed open or read of the host shows to the game.
int errorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return fileErrors::fileNotFound;
    case EISDIR:
    case ENXIO:
    case ENODEV:
    case ENAMETOOLONG:
    case EINVAL: return fileErrors::badFileName;
#ifdef ENOMEDIUM
    case ENOMEDIUM: return fileErrors::diskNotReady;
#endif
    default: return fileErrors::deviceIoError;
  }
}

#ifdef _WIN32

// The name is UTF-8. Binary mode, or the C library would end the file at its first Ctrl+Z byte.
int openForReading(const std::string& path) {
  std::wstring wide;
  if (!wideName(path, wide)) {
    errno = EINVAL;
    return -1;
  }
  // Windows refuses to open a directory with "access denied"; it is a bad file name here as elsewhere.
  struct _stat64 info {};
  if (::_wstat64(wide.c_str(), &info) == 0 && (info.st_mode & _S_IFDIR) != 0) {
    errno = EISDIR;
    return -1;
  }
  return ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

#else

// Non-blocking, so that a pipe or device of that name cannot hang the open.
int openForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

#endif

class OpenFile {
 public:
  explicit OpenFile(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) throw FileError{fileErrors::badFileName};
    fd_ = openForReading(path);
    if (fd_ < 0) throw FileError{errorFromErrno(errno)};
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
      const int error = errno;
      ::close(fd_);
      throw FileError{errorFromErrno(error)};
    }
    if (!S_ISREG(info.st_mode)) {
      ::close(fd_);
      throw FileError{fileErrors::badFileName};
    }
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { ::close(fd_); }

  // Read exactly size bytes; false when the file ends first (what was read stays).
  bool read(std::uint8_t* into, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t got = ::read(fd_, into + done, size - done);
      if (got == 0) return false;
      if (got < 0) {
        if (errno == EINTR) continue;
        const int error = errorFromErrno(errno);
        // A file that vanishes while open is a read failure, not a missing file.
        throw FileError{error == fileErrors::fileNotFound ? fileErrors::deviceIoError : error};
      }
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_ = -1;
};

std::uint16_t littleEndian(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)); }

}  // namespace

void loadImageFile(const std::string& path, std::span<std::uint8_t> buffer) {
  OpenFile file(path);
  std::uint8_t mark = 0;
  if (!file.read(&mark, 1) || mark != imageFileMark) throw FileError{fileErrors::badFileMode};
  std::uint8_t header[6];
  if (!file.read(header, sizeof header)) throw FileError{fileErrors::inputPastEnd};
  // The segment and offset the data was saved from (header[0..3]) do not matter here.
  const std::size_t length = littleEndian(header + 4);
  constexpr std::size_t spriteHeaderBytes = 4;
  if (length < spriteHeaderBytes || length > buffer.size()) throw FileError{fileErrors::badFileMode};
  if (!file.read(buffer.data(), spriteHeaderBytes)) throw FileError{fileErrors::inputPastEnd};
  const std::size_t widthBits = littleEndian(buffer.data());
  const std::size_t height = littleEndian(buffer.data() + 2);
  if (spriteHeaderBytes + (widthBits + 7) / 8 * height > buffer.size()) throw FileError{fileErrors::badFileMode};
  if (!file.read(buffer.data() + spriteHeaderBytes, length - spriteHeaderBytes)) {
    throw FileError{fileErrors::inputPastEnd};
  }
}

}  // namespace qx
