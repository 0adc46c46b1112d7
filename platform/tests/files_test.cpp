// The image file loader against small files made here: the format, its limits and its errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "tests/support/test_host.h"

namespace qx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An image file: the mark, segment, offset, L, then the data.
Bytes imageFile(int widthBits, int height, int segment = 0xB800, int offset = 0, int lengthAdjust = 0,
                std::uint8_t mark = imageFileMark) {
  // Each row is rounded up to whole bytes: 640 bits take 80 bytes, so 70 rows take 5600.
  const int rowsBytes = (widthBits + 7) / 8 * height;
  // The 4 counts the width and height words, which belong to the data that L measures; mark,
  // segment, offset and L itself are not counted.
  const int length = 4 + rowsBytes + lengthAdjust;
  Bytes bytes = {mark,
                 static_cast<std::uint8_t>(segment),
                 static_cast<std::uint8_t>(segment >> 8),
                 static_cast<std::uint8_t>(offset),
                 static_cast<std::uint8_t>(offset >> 8),
                 static_cast<std::uint8_t>(length),
                 static_cast<std::uint8_t>(length >> 8),
                 static_cast<std::uint8_t>(widthBits),
                 static_cast<std::uint8_t>(widthBits >> 8),
                 static_cast<std::uint8_t>(height),
                 static_cast<std::uint8_t>(height >> 8)};
  // Because 7 is odd, any 256 neighbouring bytes all differ, so data copied from the wrong place
  // shows up in a comparison.
  for (int i = 0; i < rowsBytes; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7 + 1));
  return bytes;
}

// Rewrites only the stored L, low byte first, and leaves the data as it is, so a case can make the
// two disagree.
Bytes withLength(Bytes bytes, int length) {
  bytes[5] = static_cast<std::uint8_t>(length);
  bytes[6] = static_cast<std::uint8_t>(length >> 8);
  return bytes;
}

struct LoaderTest : ::testing::Test {
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/qx-files-XXXXXX";
    directory = mkdtemp(pattern);
  }
  void TearDown() override { std::system(("rm -rf " + directory).c_str()); }
  std::string write(const std::string& name, const Bytes& bytes) {
    const std::string path = directory + "/" + name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // path is handed to a loader.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // The error number of loading bytes, or 0 when it loads.
  int load(const Bytes& bytes) {
    try {
      // Each call writes the same file name again, replacing the previous contents, while buffer
      // keeps its bytes from one load to the next.
      loadImageFile(write("image.arr", bytes), buffer);
      return 0;
    } catch (const FileError& error) {
      return error.number;
    }
  }
  std::string directory;
  std::array<std::uint8_t, 6002> buffer{};
};

TEST_F(LoaderTest, ErrorsOfATableOfFiles) {
  Bytes longer = imageFile(640, 70);
  longer.insert(longer.end(), 100, 0xEE);
  Bytes truncated = imageFile(640, 70);
  // One byte is missing at the end while L still promises 5604, the smallest possible shortfall.
  truncated.resize(truncated.size() - 1);
  // Most cases spoil one thing in a good file. In "rows beyond the buffer", L is an allowed 6002,
  // but 80 rows of 80 bytes need 6400, so the size words have to be checked as well as L.
  const struct {
    const char* name;
    Bytes bytes;
    int error;
  } cases[] = {
      {"valid 320 x 70", imageFile(640, 70), 0},
      {"any segment and offset", imageFile(640, 70, 0x1234, 0xFFFF), 0},
      {"bytes after L", longer, 0},
      {"wrong first byte", imageFile(640, 70, 0, 0, 0, 0xFE), fileErrors::badFileMode},
      {"empty file", Bytes{}, fileErrors::badFileMode},
      {"header cut short", Bytes{0xFD, 0, 0xB8}, fileErrors::inputPastEnd},
      {"L past the end of the file", truncated, fileErrors::inputPastEnd},
      {"L = 0", withLength(imageFile(8, 1), 0), fileErrors::badFileMode},
      {"L > 6002", withLength(imageFile(8, 1), 6003), fileErrors::badFileMode},
      {"rows beyond the buffer", withLength(imageFile(640, 80), 6002), fileErrors::badFileMode},
      // Fits the buffer but not the screen: the load succeeds, the put refuses it.
      {"too wide for the screen", imageFile(648, 10), 0},
      {"too high for the screen", imageFile(16, 191), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(load(c.bytes), c.error) << c.name;
}

TEST_F(LoaderTest, CopiesTheDataFromItsFirstByteAndNoMore) {
  Bytes bytes = imageFile(640, 70);
  // 5604 is 4 + 80 * 70, stored as 0xE4 then 0x15. The shift binds tighter than the bitwise or, so
  // no brackets are needed.
  ASSERT_EQ(bytes[5] | bytes[6] << 8, 5604);
  bytes.push_back(0xEE);
  // The filler differs from the extra 0xEE at the end of the file, so the byte after the data
  // tells whether the loader copied one too many.
  buffer.fill(0xAA);
  ASSERT_EQ(load(bytes), 0);
  EXPECT_TRUE(std::equal(bytes.begin() + 7, bytes.begin() + 7 + 5604, buffer.begin()));
  EXPECT_EQ(buffer[5604], 0xAA);
}

TEST_F(LoaderTest, KeepsWhatWasReadWhenTheFileEndsEarly) {
  Bytes bytes = imageFile(640, 70);
  // Seven bytes come before the data, so exactly 100 data bytes are left and buffer[99] is the
  // last one the file can supply.
  bytes.resize(7 + 100);
  EXPECT_EQ(load(bytes), fileErrors::inputPastEnd);
  // The first row byte: it follows the four size bytes in the buffer, and the seven header bytes
  // as well in the file.
  EXPECT_EQ(buffer[4], bytes[11]);
  EXPECT_EQ(buffer[99], bytes[106]);
}

TEST_F(LoaderTest, HostConditionsBecomeTheProgramsErrors) {
  ::mkdir((directory + "/folder.arr").c_str(), 0755);
  const std::pair<std::string, int> cases[] = {
      {directory + "/missing.arr", fileErrors::fileNotFound},
      {directory + "/folder.arr", fileErrors::badFileName},
      {"/dev/null", fileErrors::badFileName},
      {"", fileErrors::badFileName},
  };
  for (const auto& [path, expected] : cases) {
    try {
      loadImageFile(path, buffer);
      // Records the failure without leaving the loop, so the remaining paths are still tried.
      ADD_FAILURE() << path << " loaded";
    } catch (const FileError& error) {
      EXPECT_EQ(error.number, expected) << path;
    }
  }
}

TEST_F(LoaderTest, LooksInTheWorkingDirectoryFirstThenTheDataDirectory) {
  test::TestHost host;
  // The data directory is the fixture's own and the working directory is "work" below it, so the
  // name given to write decides which of the two gets the file.
  host.dataDir = directory;
  Platform platform(host);
  char previous[4096];
  // The working directory belongs to the whole process. It is saved here and restored at the end,
  // before TearDown removes the directory the test was standing in.
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  const std::string work = directory + "/work";
  ::mkdir(work.c_str(), 0755);
  ASSERT_EQ(::chdir(work.c_str()), 0);
  auto errorOf = [&] {
    try {
      platform.loadScreenImage("qxtitle.arr", buffer);
      return 0;
    } catch (const FileError& error) {
      return error.number;
    }
  };
  EXPECT_EQ(errorOf(), fileErrors::fileNotFound);
  write("qxtitle.arr", imageFile(8, 1));
  EXPECT_EQ(errorOf(), 0);
  EXPECT_EQ(buffer[0], 8);
  // The mark 0 makes this file a bad one on purpose: the good file is still in the data directory,
  // so only an error can show which of the two was read.
  write("work/qxtitle.arr", imageFile(16, 1, 0, 0, 0, 0));
  EXPECT_EQ(errorOf(), fileErrors::badFileMode);  // the working directory's file wins
  ASSERT_EQ(::chdir(previous), 0);
}

TEST_F(LoaderTest, ANameInTheWorkingDirectoryThatCannotBeReadIsNotLookedForElsewhere) {
  test::TestHost host;
  host.dataDir = directory;
  write("qxtitle.arr", imageFile(8, 1));  // a good file in the data directory, never reached
  Platform platform(host);
  const std::string work = directory + "/work";
  // The full path lets a case make its entry before the test changes into work.
  const std::string name = work + "/qxtitle.arr";
  const struct {
    const char* name;
    // Returns nothing, which ASSERT_EQ needs inside a lambda; a failed one leaves only the lambda,
    // not the test. The link case points the name at itself, so following it never reaches a file.
    std::function<void()> make;
    int error;
    bool asRoot;  // root reads a file without permission all the same
  } cases[] = {
      {"a directory", [&] { ::mkdir(name.c_str(), 0755); }, fileErrors::badFileName, true},
      {"a loop of links", [&] { ASSERT_EQ(::symlink("qxtitle.arr", name.c_str()), 0); }, fileErrors::deviceIoError,
       true},
      {"no permission",
       [&] {
         write("work/qxtitle.arr", imageFile(8, 1));
         ::chmod(name.c_str(), 0);
       },
       fileErrors::deviceIoError, false},
  };
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  for (const auto& c : cases) {
    if (::geteuid() == 0 && !c.asRoot) continue;
    // Clears what the previous case made, since a directory, link or file of the same name would
    // get in the way. The process must be outside work by now, which the chdir at the end of each
    // turn sees to.
    std::system(("rm -rf '" + work + "'").c_str());
    ::mkdir(work.c_str(), 0755);
    c.make();
    ASSERT_EQ(::chdir(work.c_str()), 0);
    try {
      platform.loadScreenImage("qxtitle.arr", buffer);
      ADD_FAILURE() << c.name << " loaded";
    } catch (const FileError& error) {
      EXPECT_EQ(error.number, c.error) << c.name;
    }
    ASSERT_EQ(::chdir(previous), 0);
  }
}

}  // namespace
}  // namespace qx
