// The hosts' files: exclusive creation, temporary files renamed over their targets, every step checked.
#include "platform/services/file_service.h"

#include "platform/services/file_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>

#include "platform/services/wide_name.h"
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace qx {

using namespace file_calls;

// Reads files whole under a size cap and writes them so that a failed write leaves no partial file
// under the wanted name. A FileWriter is opened by createNew, replaceWhole or openPipe, then takes
// write and seek calls, and ends with finish; publish gives the file its final name earlier while
// it stays open. Failing steps go through fail, which keeps the reason and discards the unfinished
// file. The flags created_, unnamed_ and published_, with temporary_, tell discard what still has
// to be removed.
std::string folderOf(const std::string& path) {
#ifdef _WIN32
  const std::size_t slash = path.find_last_of("/\\");
#else
  const std::size_t slash = path.find_last_of('/');
#endif
  // "." lets callers append "/" and a name: "game.sav" gives ".", "saves/game.sav" gives "saves".
  if (slash == std::string::npos) return ".";
  // The root folder keeps its slash ("/", and "C:\\" on Windows).
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

// Fills closed descriptors 0 to 2, so that a file opened later cannot get one of these numbers and
// receive the program's standard output. Going upwards matters: open returns the lowest free
// number, so with 0 and 1 filled, a closed 2 is the one returned.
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
  // The code decides, not the call's result, which is also false when the folders were there
  // already.
  if (!code) return true;
  error = code.message();
  return false;
}

// Sets bytes only when the whole file was read, and why only for failed; missing and tooLong speak
// for themselves.
FileRead readWholeFile(const std::string& path, std::size_t capBytes, std::string& bytes, std::string& why) {
  // Refused before it is opened: opening a device may do something of its own.
  bool directory = false;
  bool plain = false;
  // A name that cannot be examined goes on to the open, whose errno tells a missing file from
  // another failure.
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
    // Lets a caller tell a taken name from other failures; discard leaves it alone.
    nameTaken_ = errno == EEXIST;
    return fail(std::strerror(errno));
  }
  // Set only once the file is ours, so that a failure on a taken name never deletes the file
  // already there.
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
  // The name behind any links, so the rename replaces the file itself and a link to it stays.
  target_ = target.name;
  replacing_ = target.exists;
  temporaryPrefix_ = temporaryPrefix;
  // The temporary file goes in the target's own folder because a rename cannot cross file systems.
  const std::string folder = folderOf(target_);
  fd_ = openUnnamed(folder, target.exists);
  if (fd_ >= 0) {
    unnamed_ = true;
    // Set before the permissions are copied, so that a failure there is cleaned up too.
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
    // Only a taken name is worth another try; other errors would come back with new letters.
    if (errno != EEXIST) break;
  }
  // Kept before the message is built, which may change errno.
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
  // A pipe already has its name: finish then only closes it, and with created_ false discard never
  // removes it.
  published_ = true;
  return true;
}

bool FileWriter::write(std::string_view bytes) {
  if (fd_ < 0) return fail("the file is not open");
  while (!bytes.empty()) {
    // A call may take only part: if 4 of 10 bytes go, the loop comes round with the other 6. Zero
    // counts as failure, or the loop might never end.
    const int wrote = writeSome(fd_, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return fail(wrote < 0 ? std::strerror(errno) : "nothing was written");
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

bool FileWriter::seek(std::int64_t offset) {
  if (fd_ < 0) return fail("the file is not open");
  if (offset < 0) return fail("a place before the file's start");
  // fail returns false, so a failed seek also closes and discards the file.
  return seekFile(fd_, offset) || fail(std::strerror(errno));
}

bool FileWriter::sync() {
  if (fd_ < 0) return fail("the file is not open");
  return syncFile(fd_) || fail(std::strerror(errno));
}

// An unnamed file can only be linked to a free name, not over an existing target, so it gets a
// temporary name first and is then renamed like any other.
bool FileWriter::nameTemporary() {
  if (!unnamed_) return true;
  const std::string folder = folderOf(target_);
  for (int tries = 0; tries < temporaryTries; ++tries) {
    const std::string name = folder + "/" + temporaryPrefix_ + randomLetters();
    if (nameUnnamed(fd_, name)) {
      // From here closing no longer makes the file vanish; discard must remove it by name.
      unnamed_ = false;
      temporary_ = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  return fail("its folder " + folder + " cannot be written: " + std::strerror(errno));
}

bool FileWriter::renameOverTarget() {
  // Empty for a file from createNew, which was made under its final name.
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

// Puts the file under its final name and keeps it open for more writing. A later failure closes it
// but leaves it in place, as created_ is false. The contents are put on the disk by sync or
// finish, not here.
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
  // Before the rename, so that the target's name does not come to stand for contents that are not
  // yet on the disk.
  if (synced && !syncFile(fd_)) return fail(std::strerror(errno));
  // Must come before the close, which would destroy a file that has no name.
  if (!nameTemporary()) return false;
  const int fd = fd_;
  // Cleared before the close is checked, so that discard cannot close the same number twice.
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

// Returns the writer to its unopened state and can be called repeatedly; error_ stays for the
// caller to read. Closing comes first because Windows does not delete a file that is still held
// open this way.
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
  // The first failing step stops the chain, and its reason is the one reported.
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
