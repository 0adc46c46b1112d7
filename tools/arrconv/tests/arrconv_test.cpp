// The title image converter: packing, the PNG round trip, and the pictures and files it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tools/arrconv/arr_format.h"

namespace {

using qx::arr::FormatError;
using qx::arr::Picture;

Picture filled(int width, int height, std::uint8_t colour = 0) {
  return Picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), colour)};
}

// Files in a folder of the test's own, removed when the test program ends.
std::string tempPath(const std::string& name) {
  static const qx::test::TempFolder folder("arrconv-test");
  return folder.path(name);
}

std::string errorOf(auto&& action) {
  try {
    action();
  } catch (const FormatError& error) {
    return error.what();
  }
  return "no error";
}

TEST(ArrFormat, PacksFourPixelsToAByteLeftmostHighAndPadsRowsWithZero) {
  // Given a row of 7 black, 7 white and 7 black pixels, and a second row with one pixel of each colour
  Picture picture = filled(21, 2);
  for (int x = 7; x < 14; ++x) picture.colours[static_cast<std::size_t>(x)] = 3;
  for (int x = 0; x < 4; ++x) picture.colours[static_cast<std::size_t>(21 + x)] = static_cast<std::uint8_t>(x);

  const std::vector<std::uint8_t> file = qx::arr::encodeFile(picture);

  const std::vector<std::uint8_t> rows(file.begin() + 11, file.end());
  EXPECT_EQ(rows, (std::vector<std::uint8_t>{0x00, 0x03, 0xFF, 0xF0, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST(ArrFormat, WritesTheHeaderOfAFullWidthTitle) {
  const std::vector<std::uint8_t> file = qx::arr::encodeFile(filled(320, 70));

  ASSERT_EQ(file.size(), 7u + 5604u);
  // Mark, segment B800, offset 0, L = 5604, width 640 bits, height 70.
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 11),
            (std::vector<std::uint8_t>{0xFD, 0x00, 0xB8, 0x00, 0x00, 0xE4, 0x15, 0x80, 0x02, 0x46, 0x00}));
}

TEST(ArrFormat, APictureSurvivesPngToFileToPng) {
  // Given a 5 x 3 picture holding every colour, so its rows end part-way through a byte
  Picture picture = filled(5, 3);
  for (std::size_t i = 0; i < picture.colours.size(); ++i) picture.colours[i] = static_cast<std::uint8_t>(i * 7 % 4);
  const std::string png = tempPath("round_trip.png");
  const std::string arr = tempPath("round_trip.arr");
  const std::string back = tempPath("round_trip_back.png");
  qx::arr::writePng(png, picture);

  qx::arr::writeBytes(arr, qx::arr::encodeFile(qx::arr::readPng(png)));
  qx::arr::writePng(back, qx::arr::decodeFile(qx::arr::readBytes(arr)));

  const Picture result = qx::arr::readPng(back);
  EXPECT_EQ(result.width, 5);
  EXPECT_EQ(result.height, 3);
  EXPECT_EQ(result.colours, picture.colours);
}

struct RefusedPicture {
  const char* name;
  int width;
  int height;
  const char* message;
};

class RefusedPng : public testing::TestWithParam<RefusedPicture> {};

TEST_P(RefusedPng, NamesTheLimit) {
  const RefusedPicture& c = GetParam();
  const std::string png = tempPath(std::string(c.name) + ".png");
  qx::arr::writePng(png, filled(c.width, c.height));

  EXPECT_NE(errorOf([&] { qx::arr::readPng(png); }).find(c.message), std::string::npos);
  EXPECT_NE(errorOf([&] { qx::arr::encodeFile(filled(c.width, c.height)); }).find(c.message), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, RefusedPng,
    testing::Values(RefusedPicture{"too_wide", 321, 1, "321 pixels wide; at most 320"},
                    RefusedPicture{"too_high", 1, 191, "191 rows high; at most 190"},
                    RefusedPicture{"too_much_data", 320, 75, "needs 6004 data bytes; the title holds at most 6002"}),
    [](const testing::TestParamInfo<RefusedPicture>& test) { return std::string(test.param.name); });

TEST(ArrFormat, NamesThePixelOfAFifthColour) {
  // Given a 3 x 2 picture in the four colours except one grey pixel at (2, 1)
  std::vector<std::uint8_t> rgb = {0x00, 0x00, 0x00, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0xFF,
                                   0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x80, 0x80};

  const std::string message = errorOf([&] { qx::arr::pictureFromRgb(rgb, 3, 2, 3); });

  EXPECT_NE(message.find("pixel (2, 1) is #808080"), std::string::npos) << message;
}

TEST(ArrFormat, ReadsThePaletteColoursFromRgba) {
  const std::vector<std::uint8_t> rgba = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x55, 0xFF, 0xFF,
                                          0x55, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF};

  EXPECT_EQ(qx::arr::pictureFromRgb(rgba, 4, 1, 4).colours, (std::vector<std::uint8_t>{3, 2, 1, 0}));
}

struct RefusedFile {
  const char* name;
  std::vector<std::uint8_t> bytes;
  const char* message;
};

class RefusedArr : public testing::TestWithParam<RefusedFile> {};

TEST_P(RefusedArr, SaysWhatIsWrong) {
  const RefusedFile& c = GetParam();
  const std::string message = errorOf([&] { qx::arr::decodeFile(c.bytes); });
  EXPECT_NE(message.find(c.message), std::string::npos) << message;
}

// A file's bytes: the header with data length, then the width and height words and
// zero rows up to dataPresent data bytes.
std::vector<std::uint8_t> arrBytes(int length, int widthBits, int height, int dataPresent) {
  std::vector<std::uint8_t> bytes = {0xFD, 0, 0, 0, 0};
  for (const int value : {length, widthBits, height}) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  bytes.resize(static_cast<std::size_t>(7 + std::max(dataPresent, 4)), 0);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedArr,
    testing::Values(RefusedFile{"empty", {}, "first byte is not FD"},
                    RefusedFile{"wrong_mark", {0xFE, 0, 0, 0, 0, 5, 0, 2, 0, 1, 0, 0}, "first byte is not FD"},
                    RefusedFile{"header_cut_short", {0xFD, 0, 0, 0, 0, 5, 0, 2}, "ends inside its header"},
                    RefusedFile{"length_zero", arrBytes(0, 2, 1, 5), "data length is 0"},
                    RefusedFile{"length_past_buffer", arrBytes(6003, 2, 1, 6003), "data length is 6003"},
                    RefusedFile{"length_past_file", arrBytes(6, 2, 1, 5), "holds only 5 data bytes"},
                    RefusedFile{"rows_past_length", arrBytes(5, 2, 2, 5), "need 6 data bytes"},
                    RefusedFile{"odd_width", arrBytes(5, 3, 1, 5), "odd number of bits"},
                    RefusedFile{"no_rows", arrBytes(4, 2, 0, 4), "empty"},
                    RefusedFile{"too_wide", arrBytes(85, 642, 1, 85), "321 pixels wide"},
                    RefusedFile{"too_high", arrBytes(195, 2, 191, 195), "191 rows high"}),
    [](const testing::TestParamInfo<RefusedFile>& test) { return std::string(test.param.name); });

TEST(ArrFormat, DecodesAFileWithAnySegmentAndTrailingBytes) {
  // Given a 1 x 1 white picture saved from segment 1234, offset ABCD, with two bytes after its data
  const std::vector<std::uint8_t> file = {0xFD, 0x34, 0x12, 0xCD, 0xAB, 5, 0, 2, 0, 1, 0, 0xC0, 0xEE, 0xEE};

  const Picture picture = qx::arr::decodeFile(file);

  EXPECT_EQ(picture.width, 1);
  EXPECT_EQ(picture.colours, std::vector<std::uint8_t>{3});
}

TEST(TitlePicture, TheBuiltTitleEndsAboveTheCreditLines) {
  const Picture title = qx::arr::decodeFile(qx::arr::readBytes(QX_BUILD_DATA_DIR "/qxtitle.arr"));

  // Placed at row 10, it must end above pixel row 80, where text row 11 begins.
  EXPECT_LE(10 + title.height, 80);
  EXPECT_LE(title.width, 320);
}

}  // namespace
