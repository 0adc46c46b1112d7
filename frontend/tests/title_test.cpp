// The title screen: the picture from the title file, the text title after a recoverable file error, the stops.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/game.h"
#include "frontend/title.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "platform/screen.h"
#include "tests/support/screen_text.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_host.h"

namespace {

namespace fs = std::filesystem;
using qx::test::TestHost;
using qx::test::TestTimeLimit;

using Bytes = std::vector<std::uint8_t>;

// Low byte first, the order in which the title code joins its words again: 0x1234 becomes 0x34,
// 0x12.
void addWord(Bytes& bytes, unsigned word) {
  bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(word >> 8 & 0xFF));
}

// The colour of the test picture's pixel (x, y).
int pictureColour(int x, int y) { return (x + 2 * y) % 4; }

// An image file holding a picture of widthPixels x height in pictureColour,
// its segment and offset fields at odd values, and dataBytes as its length
// field (the real length when 0).
Bytes imageFile(int widthPixels, int height, unsigned dataBytes = 0) {
  Bytes data;
  // The data opens with the width in bits, two to a pixel, and the height in rows; 320 pixels are
  // written as 640.
  addWord(data, static_cast<unsigned>(widthPixels * 2));
  addWord(data, static_cast<unsigned>(height));
  // Rows are rounded up to whole bytes: 320 pixels take 80 bytes, and 330 pixels, 660 bits, take
  // 83.
  const int rowBytes = (widthPixels * 2 + 7) / 8;
  for (int y = 0; y < height; ++y) {
    for (int b = 0; b < rowBytes; ++b) {
      int byte = 0;
      for (int p = 0; p < 4; ++p) {
        const int x = 4 * b + p;
        // Four pixels to a byte, the leftmost in the top two bits. The first byte of row 0 holds
        // colours 0, 1, 2, 3 and is 0x1B. Places past the width are filled with 0.
        byte |= (x < widthPixels ? pictureColour(x, y) : 0) << (6 - 2 * p);
      }
      data.push_back(static_cast<std::uint8_t>(byte));
    }
  }
  // The mark and three words make a header of 7 bytes, which the sizes in the tests below count
  // on.
  Bytes file{qx::imageFileMark};
  addWord(file, 0xB800);
  addWord(file, 0x1234);
  addWord(file, dataBytes != 0 ? dataBytes : static_cast<unsigned>(data.size()));
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

std::string padded(std::string text) {
  text.resize(qx::textColumns, ' ');
  return text;
}

// The title file has a relative name, so each test runs with a temporary folder as its current
// directory and finds only the title file it has put there. The host then plays the keys and the
// time limit, as the menu's wait would otherwise have no end.
class TitleTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<qx::test::TempFolder>("title-test");
    directory_ = folder_->path();
    previous_ = fs::current_path();
    fs::current_path(directory_);
    // A folder the fixture doesn't create, so that no title file is found by way of the data
    // directory.
    host.dataDir = (directory_ / "no data here").string();
  }
  // The old directory is restored before the folder is let go, so that the process doesn't stand
  // in a directory being removed.
  void TearDown() override {
    fs::current_path(previous_);
    folder_.reset();
  }

  // The stream closes on return, so the bytes are in the file before the title loads it.
  void writeTitleFile(const Bytes& bytes) {
    std::ofstream out(qx::titleFileName, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Keys 10 ms apart; waiting goes on until 50 ms after the last.
  void type(std::initializer_list<std::string> keys) {
    for (const std::string& key : keys) host.pressAt(lastKeyUs += 10'000, key);
    // With no keys at all the limit is 50,000, enough to reach the menu's wait and stop there.
    host.limitUs = lastKeyUs + 50'000;
  }

  std::string textRow(int row) { return qx::test::textAt(platform.screen(), row, 1, qx::textColumns); }

  // The text rows below the picture as the title leaves them for the menu.
  void expectTextTitle(bool withName) {
    // Row 11 carries the name only when the picture failed. Otherwise it must be blank, as a
    // picture 70 high from y 10 ends at pixel row 79.
    EXPECT_EQ(textRow(11), padded(withName ? "               QUORVIX" : ""));
    EXPECT_EQ(textRow(12), padded(""));
    EXPECT_EQ(textRow(13), padded("                  by"));
    EXPECT_EQ(textRow(14), padded("             Orin Halvek"));
    EXPECT_EQ(textRow(18), padded("    Press <I>nstructions, <B>egin"));
    EXPECT_EQ(textRow(25), padded("          Press F8 to Exit."));
  }

  TestHost host;
  qx::Platform platform{host};
  qx::Game game{platform};
  std::int64_t lastKeyUs = 0;

 private:
  std::unique_ptr<qx::test::TempFolder> folder_;
  fs::path directory_;
  fs::path previous_;
};

TEST_F(TitleTest, PictureIsDrawnUnderTheTopRowsWithTheCreditBelow) {
  Bytes file = imageFile(320, 70);
  // Two words and 70 rows of 80 bytes are 5604 bytes of data behind the 7 of the header.
  ASSERT_EQ(file.size(), 7U + 5604U);
  file.insert(file.end(), 50, 0xFF);  // beyond the data: not read
  writeTitleFile(file);
  type({});

  EXPECT_THROW(qx::showTitle(game), TestTimeLimit);

  const qx::GraphicsScreen& screen = platform.screen();
  int wrong = 0;
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < qx::screenWidth; ++x) {
      const int expected = y < 10 ? 0 : pictureColour(x, y - 10);
      // Differences are counted and checked once, so a misplaced picture gives one failure and not
      // thousands.
      wrong += screen.pixel(x, y) != expected;
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels of rows 0-79 that differ from the picture";
  expectTextTitle(false);
  // The buffer stays 0 from the end of the data on, so none of the 50 bytes of 0xFF added to the
  // file got in.
  for (std::size_t i = 5604; i < game.titleBuffer.size(); ++i) ASSERT_EQ(game.titleBuffer[i], 0) << "byte " << i;
}

class RecoveredErrorTest : public TitleTest, public testing::WithParamInterface<int> {};

// The error is thrown in place of the drawing, so no faulty disk is needed to meet it. Nothing was
// drawn before it, hence the blank rows above the name.
TEST_P(RecoveredErrorTest, NameInTextStandsForThePictureAndTheMenuFollows) {
  type({});

  EXPECT_THROW(qx::showTitle(game, [&] { throw qx::FileError{GetParam()}; }), TestTimeLimit);

  expectTextTitle(true);
  for (int row = 1; row <= 10; ++row) EXPECT_EQ(textRow(row), padded("")) << "row " << row;
}

// The same three numbers as in titleRecoversFrom; an error added there needs a case here.
INSTANTIATE_TEST_SUITE_P(Errors, RecoveredErrorTest,
                         testing::Values(qx::fileErrors::badFileName, qx::fileErrors::deviceIoError,
                                         qx::fileErrors::diskNotReady));

TEST_F(TitleTest, ADirectoryOfTheTitleFileNameIsABadFileName) {
  fs::create_directory(qx::titleFileName);
  type({});

  EXPECT_THROW(qx::showTitle(game), TestTimeLimit);

  expectTextTitle(true);
}

// The thrown error only spares the test a title file; what counts is that showTitle comes back
// once runMenu has a valid answer.
TEST_F(TitleTest, TitleReturnsOnceTheMenuHasThePlayers) {
  type({"b", "1"});

  qx::showTitle(game, [] { throw qx::FileError{qx::fileErrors::diskNotReady}; });

  EXPECT_FLOAT_EQ(game.state.playerCount, 1);
}

// F8 is pressed while the picture is being drawn, just before the error. Events are held for as
// long as the error is handled, so the name is still printed, and the key takes effect before the
// credit, whose row stays blank.
TEST_F(TitleTest, EventKeysWorkAgainOnceTheErrorIsHandled) {
  game.platform.armEventKey(qx::EventKey::f8, [&] { game.platform.leaveProgram(); });

  try {
    qx::showTitle(game, [&] {
      host.press(qx::scanKey(qx::keys::f8Scan));
      throw qx::FileError{qx::fileErrors::deviceIoError};
    });
    FAIL() << "showTitle returned";
  } catch (const qx::ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }

  // F8 was acted on at the first check point after the recovery.
  EXPECT_EQ(textRow(11), padded("               QUORVIX"));
  EXPECT_EQ(textRow(13), padded(""));
}

struct StopCase {
  const char* name;
  Bytes file;  // empty: no title file at all
  const char* message;
};

// The case's name in the test log, not its bytes.
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

Bytes withFirstByte(Bytes file, std::uint8_t byte) {
  file[0] = byte;
  return file;
}

// Meant for a size below the file's own; a larger one would add zero bytes instead.
Bytes cutAfter(Bytes file, std::size_t size) {
  file.resize(size);
  return file;
}

class StopTest : public TitleTest, public testing::WithParamInterface<StopCase> {};

// An error that isn't recoverable ends the program from inside the handler, before the name, the
// credit or the menu is printed, so the message stands alone on a cleared screen. The host is
// given the same line and status 1.
TEST_P(StopTest, OtherErrorsEndTheProgramWithTheirMessage) {
  if (!GetParam().file.empty()) writeTitleFile(GetParam().file);
  // No key is expected here, but the limit makes a title that went on to the menu fail instead of
  // waiting.
  type({});

  try {
    qx::showTitle(game);
    FAIL() << "showTitle returned";
  } catch (const qx::ProgramEnd& end) {
    EXPECT_EQ(end.status, 1);
  }

  const std::string line = std::string(GetParam().message) + " in line 11012";
  EXPECT_EQ(host.endStatus, 1);
  EXPECT_EQ(host.endLine, line);
  EXPECT_EQ(textRow(1), padded(line));
  for (int row = 2; row <= qx::textRows; ++row) EXPECT_EQ(textRow(row), padded("")) << "row " << row;
}

// A 40 by 10 picture has 104 bytes of data, so the cut file keeps 60 of them. 330 pixels are wider
// than the 320 that fill a row, and 191 rows from y 10 reach pixel row 200; both files load and
// are refused when the picture is drawn.
INSTANTIATE_TEST_SUITE_P(
    Errors, StopTest,
    testing::Values(StopCase{"NoFile", {}, "File not found"},
                    StopCase{"NotAnImageFile", withFirstByte(imageFile(40, 10), 0xFE), "Bad file mode"},
                    StopCase{"DataCutShort", cutAfter(imageFile(40, 10), 7 + 60), "Input past end"},
                    StopCase{"TooWide", imageFile(330, 10), "Illegal function call"},
                    StopCase{"TooHigh", imageFile(4, 191), "Illegal function call"}),
    [](const testing::TestParamInfo<StopCase>& test) { return std::string(test.param.name); });

}  // namespace
