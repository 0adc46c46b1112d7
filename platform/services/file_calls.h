// The host system's file calls on UTF-8 names, as the file service uses them (file_service.cpp): one set for POSIX,
// one for Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace qx::file_calls {

// How many temporary names are tried before a file cannot be made.
inline constexpr int temporaryTries = 100;

// Random letters for a temporary file's name; its exclusive creation, not
// the letters, keeps it from any other file.
std::string randomLetters();

// The file a name to be written names: where it is, whether it is there with
// its permissions, and why it cannot be written ("" when it can).
struct Target {
  std::string name;
  bool exists = false;
  unsigned mode = 0;
  bool pipe = false;  // a named pipe (refused as a file, open as a stream)
  std::string refused;
};
// The name followed through its links to the file it names (never under
// /dev or /proc, never through a link a stranger planted in a shared folder).
Target resolveTarget(const std::string& path);

// A new file made by this call alone (ownerOnly: private at first); -1 with errno when it cannot be.
int openNew(const std::string& path, bool ownerOnly);
// A file opened to be read, without waiting (-1 with errno).
int openForReading(const std::string& path);
bool isPlainFile(int fd);
bool fileSize(int fd, std::uint64_t& size);
bool statOf(const std::string& path, bool& directory, bool& plain);
int readSome(int fd, char* into, std::size_t size);
int writeSome(int fd, const char* data, std::size_t size);
// The old file's permissions given to the new one.
bool keepMode(int fd, unsigned mode);
bool syncFile(int fd);
bool seekFile(int fd, std::int64_t offset);
bool syncFolderOf(const std::string& folder);
bool closeFile(int fd);
// A file without a name in the folder (Linux; elsewhere -1), and its name given once it is whole.
int openUnnamed(const std::string& folder, bool ownerOnly);
bool nameUnnamed(int fd, const std::string& path);
// Waits for the program that reads the pipe, as a stream to it is meant to.
int openPipeForWriting(const std::string& path);
void removeFile(const std::string& path);
// from renamed over to, or why not.
bool renameOver(const std::string& from, const std::string& to, std::string& why);
// A UTF-8 name as the standard library's path.
std::filesystem::path fileSystemPath(const std::string& name);

}  // namespace qx::file_calls
