// The hosts' files: a new file that never replaces another, a file replaced whole, a file read whole, folders.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace qx {

// Names are UTF-8 everywhere; on Windows they become the wide names of its own
// file calls.

// Whether path names a folder.
bool isFolder(const std::string& path);

// Makes the folder and those above it that are missing; false with why.
bool createFolders(const std::string& path, std::string& error);

enum class FileRead { read = 0, missing = 1, tooLong = 2, failed = 3 };

// Reads the whole plain file at path into bytes, when it holds at most
// capBytes; why says what failed ("it is a folder", the system's reason).
// A pipe or a device of that name is refused, never waited on.
FileRead readWholeFile(const std::string& path, std::size_t capBytes, std::string& bytes, std::string& why);

// Why a file cannot be written at path: "" when it can (nothing there, or a
// plain file), else "it is a directory" or "not a plain file (a pipe, a
// device or a socket)". A host that writes plain files never waits on one.
std::string refusedTarget(const std::string& path);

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
  // something has the name already.
  bool createNew(const std::string& path);

  // Starts replacing path whole: the bytes go to a new temporary file in its
  // folder (named temporaryPrefix and random letters), which finish() renames
  // over path, so that a reader sees the old file or the whole new one. A
  // target that refusedTarget refuses is refused at once, and again at the end.
  bool replaceWhole(const std::string& path, std::string_view temporaryPrefix = ".quorvix-new-");

  bool write(std::string_view bytes);

  // Writes the file out to the disk, closes it and, when it replaces a file,
  // renames it over that one.
  bool finish();

  // Why the last step failed.
  const std::string& error() const { return error_; }
  bool nameTaken() const { return nameTaken_; }

 private:
  bool fail(const std::string& why);
  void discard();

  std::string path_;
  std::string temporary_;  // empty when the file is created anew
  bool created_ = false;   // a new file of this writer's, removed when it fails
  int fd_ = -1;
  bool nameTaken_ = false;
  std::string error_;
};

// Writes bytes to path whole (FileWriter::replaceWhole); false with why.
bool replaceFileWhole(const std::string& path, std::string_view bytes, std::string& error);

// The C library's file of a UTF-8 name (on Windows by its wide name), as std::fopen opens it.
std::FILE* openFile(const std::string& path, const char* mode);

}  // namespace qx
