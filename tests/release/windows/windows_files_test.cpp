// The platform's Windows file calls, run under Wine: the title file read byte for byte (no
// text-mode translation of CR LF or Ctrl+Z), a folder of that name, a missing file, a name
// outside the ANSI code page, and the data directory beside the .exe; the file service's
// new files, files replaced whole, files read whole and folders, by UTF-8 names.
//
// windows_files_test.exe WORK_FOLDER     exit status 0 passed, 1 failed
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/services/data_directory.h"
#include "platform/services/file_service.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A title file whose data holds the bytes a text-mode read would change or stop at.
Bytes titleFile() {
  const Bytes data = {0x10, 0x00, 0x02, 0x00, 0x0D, 0x0A, 0x1A, 0x0A, 0xFF, 0x0D};  // 16 bits x 2 rows, then rows
  Bytes file = {qx::imageFileMark, 0x00, 0xB8, 0x00, 0x00, static_cast<std::uint8_t>(data.size()), 0x00};
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

void write(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The error number of loading path, or 0 when it loads (into buffer).
int load(const std::string& path, std::array<std::uint8_t, 6002>& buffer) {
  try {
    qx::loadImageFile(path, buffer);
    return 0;
  } catch (const qx::FileError& error) {
    return error.number;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: windows_files_test.exe WORK_FOLDER\n", stderr);
    return 2;
  }
  const fs::path work(argv[1]);  // an ASCII path
  int failures = 0;
  auto check = [&failures](bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok) ++failures;
  };

  const Bytes file = titleFile();
  const Bytes data(file.begin() + 7, file.end());
  // A folder whose name is UTF-8 outside any one ANSI code page: Greek, Cyrillic, Japanese.
  const fs::path folders[] = {work / "plain", work / u8"\u03c0\u0436\u30bf"};
  for (const fs::path& folder : folders) {
    fs::create_directories(folder);
    write(folder / "qxtitle.arr", file);
    std::array<std::uint8_t, 6002> buffer{};
    const int error = load(utf8(folder / "qxtitle.arr"), buffer);
    check(error == 0 && Bytes(buffer.begin(), buffer.begin() + static_cast<long>(data.size())) == data,
          "a title file with CR LF and Ctrl+Z bytes reads byte for byte in " + utf8(folder.filename()) + " (error " +
              std::to_string(error) + ")");
  }

  // The file service in the same folders: bytes a text mode would change, names as UTF-8.
  const std::string bytes = "line\r\nend\n\x1a\xff";
  for (const fs::path& folder : folders) {
    const std::string in = utf8(folder.filename());
    const fs::path made = folder / u8"made \u00e9";
    std::string error;
    check(qx::createFolders(utf8(made), error) && qx::isFolder(utf8(made)),
          "folders made in " + in + (error.empty() ? "" : ": " + error));
    const std::string newFile = utf8(made / "quorvix-1.png");
    qx::FileWriter first;
    check(first.createNew(newFile) && first.write(bytes) && first.finish(),
          "a new file in " + in + (first.error().empty() ? "" : ": " + first.error()));
    qx::FileWriter second;
    check(!second.createNew(newFile) && second.nameTaken(), "a new file never opens one of its name in " + in);
    const std::string replaced = utf8(made / "quorvix.ini");
    bool whole = qx::replaceFileWhole(replaced, "old", error);
    whole = whole && qx::replaceFileWhole(replaced, bytes, error);
    std::string read;
    std::string why;
    const bool readBack = qx::readWholeFile(replaced, 1024, read, why) == qx::FileRead::read && read == bytes;
    const bool readNew = qx::readWholeFile(newFile, 1024, read, why) == qx::FileRead::read && read == bytes;
    check(whole && readBack && readNew,
          "a file replaced whole over another, both read back byte for byte, in " + in + ": " + error + why);
    int names = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(made)) ++names;
    check(names == 2, "no temporary file is left in " + in + " (" + std::to_string(names) + " names)");
    check(qx::refusedTarget(utf8(made)) == "it is a directory" && !qx::replaceFileWhole(utf8(made), bytes, error),
          "a folder is refused as a target in " + in);
    check(qx::readWholeFile(utf8(made / "missing.ini"), 1024, read, why) == qx::FileRead::missing &&
              qx::readWholeFile(replaced, 4, read, why) == qx::FileRead::tooLong &&
              qx::readWholeFile(utf8(made), 1024, read, why) == qx::FileRead::failed,
          "a missing file, one over the cap and a folder, read in " + in);
  }

  std::array<std::uint8_t, 6002> buffer{};
  fs::create_directories(work / "folder" / "qxtitle.arr");
  const int folderError = load(utf8(work / "folder" / "qxtitle.arr"), buffer);
  check(folderError == qx::fileErrors::badFileName,
        "a folder of the title's name is error 64 (got " + std::to_string(folderError) + ")");
  const int missingError = load(utf8(work / "missing" / "qxtitle.arr"), buffer);
  check(missingError == qx::fileErrors::fileNotFound,
        "a title file that is not there is error 53 (got " + std::to_string(missingError) + ")");

  const std::string dataDirectory = qx::defaultDataDirectory();
  check(fs::is_regular_file(fs::path(std::u8string(dataDirectory.begin(), dataDirectory.end())) /
                            "windows_files_test.exe"),
        "the data directory is the folder of the .exe: " + dataDirectory);
  return failures == 0 ? 0 : 1;
}
