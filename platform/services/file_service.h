// The hosts' files: a new file that never replaces another, a file replaced whole, a file read whole, folders.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace qx {

// Names are UTF-8 everywhere; on Windows they become the wide names of its own
// file calls.

// Opens any of standard input, output and error that the program was started
// without onto the null device, so that no file the program opens takes its
// number (and a message meant for standard error never lands in a file).
// First thing in main.
void keepStandardStreamsOpen();

// The folder a path's last name is in: "." for a bare name, "/" (or "C:\\")
// for one at the root.
std::string folderOf(const std::string& path);

// Whether path names a folder.
bool isFolder(const std::string& path);

// Makes the folder and those above it that are missing; false with why.
bool createFolders(const std::string& path, std::string& error);

enum class FileRead { read = 0, missing = 1, tooLong = 2, failed = 3 };

// Reads the whole plain file at path into bytes, when it holds at most
// capBytes; why says what failed ("it is a folder", the system's reason).
// Only a plain file is opened (a link to one is followed), and without
// waiting: a pipe, a device or a socket of that name is refused at once, and
// a file larger than capBytes is refused by its size, without reading it.
FileRead readWholeFile(const std::string& path, std::size_t capBytes, std::string& bytes, std::string& why);

// Why a file cannot be written at path: "" when it can (nothing there, or a
// plain file, through any links), else "it is a directory", "not a plain
// file (a pipe, a device or a socket)", "it is under /dev or /proc" (a name
// there, or a link through one, is never replaced) or "it is a link in a
// shared folder that another user owns" (followed no more than the system
// itself follows one). A host that writes plain files never waits on one.
std::string refusedTarget(const std::string& path);

// Whether path names a named pipe (through its links, by refusedTarget's rules for them).
bool namesPipe(const std::string& path);

// Whether a written file is written out to the disk: before it is renamed
// over its target, and its folder after (a power cut keeps the old file or
// the new one), or left to the system (faster, for the runner's outputs).
enum class Durability { cached = 0, synced = 1 };

// Writes the folder's list of names out to the disk (after a file in it was
// made or renamed); false when the system could not.
bool syncFolder(const std::string& folder);

// One file being written, whole or not at all. Every write and the close are checked; a file that is not
// finished, or whose finishing fails, leaves nothing behind of what it wrote.
class FileWriter {
 public:
  FileWriter() = default;
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Creates path anew: an existing file of that name, a link among them, is
  // never opened. False when it cannot; nameTaken() then says whether
  // something has the name already. A synced file and its folder are written
  // out to the disk when it is finished.
  bool createNew(const std::string& path, Durability durability = Durability::synced);

  // Starts replacing path whole: the bytes go to a new file beside the file
  // that path names through its links (a file without a name where the
  // system has them, so that a process killed on the way leaves nothing;
  // else a temporary one named temporaryPrefix and random letters, made
  // exclusively and never through a link), which finish() renames over that
  // file, so that a reader sees the old file or the whole new one, and a link
  // stays a link. The new file keeps the old one's permissions. A target that
  // refusedTarget refuses is refused at once, and again at the end.
  bool replaceWhole(const std::string& path, std::string_view temporaryPrefix = ".quorvix-new-",
                    Durability durability = Durability::synced);

  // Opens the named pipe that path names (through its links, by refusedTarget's
  // rules for them) to stream to the program that reads it; waits for that
  // program. Anything else is refused.
  bool openPipe(const std::string& path);

  bool write(std::string_view bytes);

  // Puts what is written so far in place at once (a replacement renamed over
  // its target) and goes on writing there; from now on a failure leaves the
  // file as it is, for a file that is written as it goes.
  bool publish();

  // Writes what is written so far out to the disk.
  bool sync();

  // Writes the file out to the disk (when synced), closes it and, when it
  // replaces a file and was not published, renames it over that one.
  bool finish();

  // Why the last step failed.
  const std::string& error() const { return error_; }
  bool nameTaken() const { return nameTaken_; }
  // Whether the file being written replaces one that is there.
  bool replacesFile() const { return replacing_; }

 private:
  bool fail(const std::string& why);
  bool nameTemporary();
  bool renameOverTarget();
  void discard();

  std::string path_;
  std::string target_;     // the file that path_ names through its links
  std::string temporary_;  // empty when the file is created anew, or has no name yet
  std::string temporaryPrefix_;
  bool unnamed_ = false;    // a replacement without a name until it is put in place
  bool published_ = false;  // in place, and kept whatever comes after
  bool replacing_ = false;
  Durability durability_ = Durability::synced;
  bool created_ = false;  // a new file of this writer's, removed when it fails
  int fd_ = -1;
  bool nameTaken_ = false;
  std::string error_;
};

// Writes bytes to path whole (FileWriter::replaceWhole), synced; false with why.
bool replaceFileWhole(const std::string& path, std::string_view bytes, std::string& error);

// The C library's file of a UTF-8 name (on Windows by its wide name), as std::fopen opens it.
std::FILE* openFile(const std::string& path, const char* mode);

}  // namespace qx
