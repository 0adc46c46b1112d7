// The sprite set: the stream packed from the pictures, the arrays the loader reads from it, the half-size tables.
#include "court/sprites.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "core/game.h"
#include "tests/support/test_host.h"

namespace qx {
namespace {

// The sixteen pictures, one string per row: '.' colour 0, '1' to '3' colours 1 to 3.
struct Picture {
  // Index into the game's sprite arrays. The tests look arrays up by this number, not by the
  // picture's position in the list.
  int number;
  // Same form as decode returns, so actual and expected rows compare as plain strings and a
  // failure prints both as pictures.
  std::vector<std::string> rows;
};

// The list is built on the first call and kept until the program ends, so the returned reference
// stays valid for each caller.
const std::vector<Picture>& expectedPictures() {
  static const std::vector<Picture> pictures = {
      {0,
       {
           ".......3333333.......",
           ".....33333333333.....",
           "...333333333333333...",
           "..33333333333333333..",
           "..33333333333333333..",
           ".3333333333333333333.",
           ".3333333333333333333.",
           "333333333333333333333",
           "333333333333333333333",
           "333333333333333333333",
           "333333333333333333333",
           ".3333333333333333333.",
           ".3333333333333333333.",
           "..33333333333333333..",
           "..33333333333333333..",
           "...333333333333333...",
           ".....33333333333.....",
           ".......3333333.......",
       }},
      {1,
       {
           "......33333......",
           "....333333333....",
           "..3333333333333..",
           ".333333333333333.",
           ".333333333333333.",
           "33333333333333333",
           "33333333333333333",
           "33333333333333333",
           "33333333333333333",
           "33333333333333333",
           "33333333333333333",
           ".333333333333333.",
           ".333333333333333.",
           "..3333333333333..",
           "....333333333....",
           "......33333......",
       }},
      {2,
       {
           "......333......",
           "....3333333....",
           "..33333333333..",
           ".3333333333333.",
           ".3333333333333.",
           "333333333333333",
           "333333333333333",
           "333333333333333",
           "333333333333333",
           ".3333333333333.",
           ".3333333333333.",
           "..33333333333..",
           "....3333333....",
           "......333......",
       }},
      {3,
       {
           "....33333....",
           "..333333333..",
           ".33333333333.",
           ".33333333333.",
           "3333333333333",
           "3333333333333",
           ".33333333333.",
           ".33333333333.",
           "..333333333..",
           "....33333....",
       }},
      {4,
       {
           "...333...",
           ".3333333.",
           "333333333",
           "333333333",
           "333333333",
           "333333333",
           ".3333333.",
           "...333...",
       }},
      {5,
       {
           ".333.",
           "33333",
           "33333",
           ".333.",
       }},
      {6,
       {
           ".......333333333.......", ".....3333333333333.....", "...33333333333333333...", "..3333333333333333333..",
           "..3333333333333333333..", ".333333333333333333333.", ".333333333333333333333.", "33333333333333333333333",
           "33333333333333333333333", "33333333333333333333333", "33333333333333333333333", "33333333333333333333333",
           "33333333333333333333333", ".333333333333333333333.", ".333333333333333333333.", "..3333333333333333333..",
           "..3333333333333333333..", "...33333333333333333...", ".....3333333333333.....", ".......333333333.......",
       }},
      {7,
       {
           ".......33333333333.......", ".....333333333333333.....", "...3333333333333333333...",
           "..333333333333333333333..", "..333333333333333333333..", ".33333333333333333333333.",
           ".33333333333333333333333.", "3333333333333333333333333", "3333333333333333333333333",
           "3333333333333333333333333", "3333333333333333333333333", "3333333333333333333333333",
           "3333333333333333333333333", "3333333333333333333333333", "3333333333333333333333333",
           ".33333333333333333333333.", ".33333333333333333333333.", "..333333333333333333333..",
           "..333333333333333333333..", "...3333333333333333333...", ".....333333333333333.....",
           ".......33333333333.......",
       }},
      {8,
       {
           "..1111111111111111111111111111..",
           "..1111111111111111111111111111..",
           "..1111111111111111111111111111..",
           ".111111111111111111111111111111.",
           "111111....................111111",
           "111111....................111111",
           "111111....................111111",
           "111111....................111111",
           "111111....................111111",
           ".111111111111111111111111111111.",
           "..1111111111111111111111111111..",
           "..1111111111111111111111111111..",
           "..1111111111111111111111111111..",
       }},
      {9,
       {
           "..2222222222222222222222222222..",
           "..2222222222222222222222222222..",
           "..2222222222222222222222222222..",
           ".222222222222222222222222222222.",
           "222222....................222222",
           "222222....................222222",
           "222222....................222222",
           "222222....................222222",
           "222222....................222222",
           ".222222222222222222222222222222.",
           "..2222222222222222222222222222..",
           "..2222222222222222222222222222..",
           "..2222222222222222222222222222..",
       }},
      {10,
       {
           "...............................................",
           "..1111..11......1...1...1.11111..1111....11....",
           "..11.11.11.....111..11.11.11111..11.11..111....",
           "..11..1.11....11111..111..11.....11..1...11....",
           "..11.11.11....11.11...1...1111...11.11...11....",
           "..1111..11....11111...1...1111...1111....11....",
           "..11....11....11.11...1...11.....11.11...11....",
           "..11....11111.11.11...1...11111..11.11...11....",
           "..11....11111.11.11..111..11111..11.11..1111...",
           "...............................................",
       }},
      {11,
       {
           "...............................................",
           "..2222..22......2...2...2.22222..2222...2222...",
           "..22.22.22.....222..22.22.22222..22.22.222222..",
           "..22..2.22....22222..222..22.....22..2.22..22..",
           "..22.22.22....22.22...2...2222...22.22....222..",
           "..2222..22....22222...2...2222...2222....222...",
           "..22....22....22.22...2...22.....22.22..222....",
           "..22....22222.22.22...2...22222..22.22.222222..",
           "..22....22222.22.22..222..22222..22.22.222222..",
           "...............................................",
       }},
      {12,
       {
           "....1....",
           "....111..",
           "111111111",
           "....111..",
           "....1....",
       }},
      {13,
       {
           "..1..",
           "..1..",
           ".111.",
           ".111.",
           "11111",
           "..1..",
           "..1..",
           "..1..",
       }},
      {14,
       {
           "..2..",
           "..2..",
           ".222.",
           ".222.",
           "22222",
           "..2..",
           "..2..",
           "..2..",
       }},
      {15,
       {
           "....2....",
           "....222..",
           "222222222",
           "....222..",
           "....2....",
       }},
  };
  return pictures;
}

// Each sprite's width in bits, height, and words N + 1.
struct Header {
  // Rows of the table stand in stream order, which lets the tests find where a sprite starts by
  // adding up the words of those before it.
  int number;
  // Two bits to a pixel, so sprite 0 with its 21 pixels has 42 here.
  int widthBits;
  int height;
  // Counts the two header words, the packed rows and the unused tail. Sprite 0: 6 bytes a row
  // times 18 rows is 108 bytes or 54 words, plus 2 header words is 56, plus one unused word is 57.
  std::size_t words;
};
// The last column adds up to 599, the length of the whole stream, and its first ten entries to
// 429, where sprite 10 starts. Changing one length moves the start of the sprites after it.
constexpr Header headers[] = {
    {0, 42, 18, 57}, {1, 34, 16, 43}, {2, 30, 14, 31}, {3, 26, 10, 23}, {4, 18, 8, 15},   {5, 10, 4, 7},
    {6, 46, 20, 63}, {7, 50, 22, 80}, {8, 64, 13, 55}, {9, 64, 13, 55}, {10, 94, 10, 63}, {11, 94, 10, 63},
    {12, 18, 5, 11}, {13, 10, 8, 11}, {14, 10, 8, 11}, {15, 18, 5, 11},
};

// The byte at index of a sprite's rows: two to a word from word 2, the first in the low half.
int rowByte(const std::vector<std::uint16_t>& array, std::size_t index) {
  // Skips the width and height words. Index 5, for example, is in word 2 + 2 = 4. An index past
  // the end makes at() throw, so a too short array fails the test instead of reading beyond it.
  const std::uint16_t word = array.at(2 + index / 2);
  // An even index takes the low half, an odd one the high half: word 0x0300 yields 0x00 and then
  // 0x03. The shifted value needs no mask because the word has only 16 bits.
  return index % 2 == 0 ? word & 0xFF : word >> 8;
}

// The rows of a sprite read back by the packed layout.
std::vector<std::string> decode(const std::vector<std::uint16_t>& array) {
  // Word 0 holds the width in bits, two to a pixel, so halving it gives pixels.
  const int widthPixels = array.at(0) / 2;
  const int height = array.at(1);
  // Rounds up to whole bytes, as each row starts on a new byte: 42 bits give (42 + 7) / 8 = 6
  // bytes, 50 bits give 7.
  const std::size_t rowBytes = (static_cast<std::size_t>(array.at(0)) + 7) / 8;
  std::vector<std::string> rows;
  for (int row = 0; row < height; ++row) {
    std::string text;
    for (int column = 0; column < widthPixels; ++column) {
      // Four pixels share a byte, so column / 4 selects the byte within the row. For sprite 0,
      // column 7 of row 0 is in byte 1.
      const int byte = rowByte(array, static_cast<std::size_t>(row) * rowBytes + static_cast<std::size_t>(column) / 4);
      // The leftmost pixel is in the top two bits, so the shift runs 6, 4, 2, 0. Column 7 has 7 %
      // 4 = 3 and shift 0; byte 0x03 then gives colour 3, the first lit pixel of sprite 0's top
      // row.
      const int colour = (byte >> (6 - 2 * (column % 4))) & 3;
      // The mask above keeps colour within 0 to 3, so the index stays inside the four characters.
      text += ".123"[colour];
    }
    rows.push_back(text);
  }
  return rows;
}

// The bits after the last pixel of each row, and every byte after the rows.
bool paddingIsZero(const std::vector<std::uint16_t>& array) {
  // decode never looks at these bits, so stray ones would pass the picture test; this check covers
  // them.
  const int widthPixels = array.at(0) / 2;
  const std::size_t rowBytes = (static_cast<std::size_t>(array.at(0)) + 7) / 8;
  const std::size_t rowsBytes = rowBytes * array.at(1);
  for (std::size_t row = 0; row < array.at(1); ++row) {
    const int last = rowByte(array, row * rowBytes + rowBytes - 1);
    // Between 1 and 4 pixels. Sprite 0: 21 - 5 * 4 = 1.
    const int pixelsInLastByte = widthPixels - static_cast<int>(rowBytes - 1) * 4;
    // The mask keeps what lies after the last pixel. With 1 pixel it is 0xFF >> 2 = 0x3F; with 4
    // pixels, as in the 32 pixel wide paddles, it is 0 and the row has no padding to test.
    if ((last & (0xFF >> (2 * pixelsInLastByte))) != 0) return false;
  }
  // Runs to the end of the array, header excluded. Sprite 0 has bytes 108 and 109 left over;
  // sprite 12, with 15 row bytes, has 15 to 17, the odd half word and the unused word.
  for (std::size_t index = rowsBytes; index < (array.size() - 2) * 2; ++index) {
    if (rowByte(array, index) != 0) return false;
  }
  return true;
}

// Each test gets a fresh fixture, so reading starts at the head of the stream and no sprites are
// loaded until the test asks for them.
class SpriteSetTest : public testing::Test {
 protected:
  // The order of the two calls matters: the second goes on from the read position the first left,
  // word 429, and does not search for sprite 10.
  void loadAll() {
    loadSpriteSet(game, 0, 9);
    loadSpriteSet(game, 10, 15);
  }
  // Returns the game's own array, not a copy. A number out of range makes at() throw.
  const std::vector<std::uint16_t>& array(int number) const {
    return game.sprites.arrays.at(static_cast<std::size_t>(number));
  }

  // Declaration order is construction order: the platform is built on the host and the game on the
  // platform, so these three must stay in this order.
  test::TestHost host;
  Platform platform{host};
  Game game{platform};
};

// Checks the raw stream without a loader. One wrong length would make the next sprite's width and
// height be read from the wrong words.
TEST(SpriteData, HoldsTheSixteenArraysOneAfterTheOtherInFiveHundredAndNinetyNineWords) {
  const auto& stream = spriteData();
  // An assertion that stops the test, since the loop below indexes the stream up to word 589.
  ASSERT_EQ(stream.size(), 599U);
  std::size_t start = 0;
  for (const Header& h : headers) {
    SCOPED_TRACE(testing::Message() << "sprite " << h.number);
    EXPECT_EQ(stream[start], h.widthBits);
    EXPECT_EQ(stream[start + 1], h.height);
    start += h.words;
  }
  EXPECT_EQ(start, 599U);
}

TEST(SpriteData, TheTopRowOfSpriteZeroFillsWordsTwoToFourAsInTheExample) {
  // 7 pixels of colour 0, 7 of colour 3, 7 of colour 0: bytes 00 03 FF F0 00 00.
  const auto& stream = spriteData();
  // Words 0 and 1 are the header. Within a word the first byte is the low half, so bytes 00 03
  // read as 0x0300 and FF F0 as 0xF0FF.
  EXPECT_EQ(stream[2], 0x0300);
  EXPECT_EQ(stream[3], 0xF0FF);
  EXPECT_EQ(stream[4], 0x0000);
}

TEST_F(SpriteSetTest, EverySpriteDecodesToItsPictureRowForRow) {
  loadAll();
  for (const Picture& picture : expectedPictures()) {
    SCOPED_TRACE(testing::Message() << "sprite " << picture.number);
    const std::vector<std::string> actual = decode(array(picture.number));
    // Must hold before the loop, which indexes the expected rows by the actual row count.
    ASSERT_EQ(actual.size(), picture.rows.size());
    for (std::size_t row = 0; row < actual.size(); ++row) {
      EXPECT_EQ(actual[row], picture.rows[row]) << "row " << row;
    }
  }
}

TEST_F(SpriteSetTest, RowsArePaddedWithZeroBitsAndTheUnusedWordsAreZero) {
  loadAll();
  for (int number = 0; number < spriteCount; ++number) {
    SCOPED_TRACE(testing::Message() << "sprite " << number);
    EXPECT_TRUE(paddingIsZero(array(number)));
  }
}

TEST_F(SpriteSetTest, EachArrayHasTheHeaderWordsAndTheLengthOfTheTable) {
  loadAll();
  for (const Header& h : headers) {
    SCOPED_TRACE(testing::Message() << "sprite " << h.number);
    EXPECT_EQ(array(h.number).at(0), h.widthBits);
    EXPECT_EQ(array(h.number).at(1), h.height);
    EXPECT_EQ(array(h.number).size(), h.words);
  }
  // The longest and the shortest array: each is sized to its own sprite, not to a common maximum.
  EXPECT_EQ(array(7).size(), 80U);
  EXPECT_EQ(array(5).size(), 7U);
  for (int arrow = 12; arrow <= 15; ++arrow) EXPECT_EQ(array(arrow).size(), 11U);
}

// Checks the read position after each load, then that the arrays laid end to end equal the stream,
// so no word is skipped, repeated or moved.
TEST_F(SpriteSetTest, TheTwoLoadsReadTheWholeStreamWordForWordInOrder) {
  loadSpriteSet(game, 0, 9);
  // The start value is a std::size_t so that the sum has that type too. The result is 429.
  const std::size_t firstTen = std::accumulate(std::begin(headers), std::begin(headers) + 10, std::size_t{0},
                                               [](std::size_t sum, const Header& h) { return sum + h.words; });
  EXPECT_EQ(game.sprites.readPosition, firstTen);
  // The first load must leave the arrays outside its range alone.
  for (int number = 10; number < spriteCount; ++number) EXPECT_TRUE(array(number).empty());

  loadSpriteSet(game, 10, 15);
  EXPECT_EQ(game.sprites.readPosition, 599U);
  std::vector<std::uint16_t> joined;
  for (int number = 0; number < spriteCount; ++number)
    joined.insert(joined.end(), array(number).begin(), array(number).end());
  // The stream is copied into a vector so that both sides have the same type.
  EXPECT_EQ(joined, std::vector<std::uint16_t>(spriteData().begin(), spriteData().end()));
}

TEST_F(SpriteSetTest, TheFirstLoadFillsTheHalfSizeTables) {
  loadSpriteSet(game, 0, 9);
  // The tables are expected after sprites 0 to 9 alone, before the second load.
  const GameState& s = game.state;
  // Slots 1 to 8: a nearer slot's disc is never smaller, though the stream is not in size order.
  EXPECT_EQ(s.ballHalfWidth, (SlotTable{0, 2, 4, 6, 7, 8, 10, 11, 12}));
  // Entry 0 stays 0 because slots count from 1. The values are half the disc heights: the smallest
  // disc, sprite 5, is 4 high and gives 2; the largest, sprite 7, is 22 high and gives 11.
  EXPECT_EQ(s.ballHalfHeight, (SlotTable{0, 2, 4, 5, 7, 8, 9, 10, 11}));
  // (64 div 4) - 0.5 = 15.5 rounds away from zero to 16, not 15.
  EXPECT_EQ(s.paddleHalfWidth, (PlayerTable{0, 16, 16}));
  // Both paddles are 13 high, and half of that comes out as 6. Entry 0 is unused, as players are
  // numbered 1 and 2.
  EXPECT_EQ(s.paddleHalfHeight, (PlayerTable{0, 6, 6}));
}

TEST_F(SpriteSetTest, ACheckPointComesBeforeEachSprite) {
  // An F1 handler that presses F1 again runs once at every check point and
  // records where the stream stands.
  std::vector<std::size_t> positions;
  // The handler refers to the local vector, so it may run only while this test body does.
  platform.armEventKey(EventKey::f1, [&] {
    positions.push_back(game.sprites.readPosition);
    host.press(scanKey(keys::f1Scan));
  });
  // Starts the chain: this press is waiting at the first check point, and each run of the handler
  // supplies the press for the next one.
  host.press(scanKey(keys::f1Scan));
  loadAll();
  std::vector<std::size_t> spriteStarts;
  std::size_t start = 0;
  for (const Header& h : headers) {
    // Stored before the length is added, giving 0, 57, 100, 131 and so on.
    spriteStarts.push_back(start);
    start += h.words;
  }
  // Equality also fixes the count: one check point for each sprite, none between the two loads and
  // none after the last sprite, which would add 599.
  EXPECT_EQ(positions, spriteStarts);
}

// Restoring works only if a put undoes itself, as exclusive-or does; one that overwrote the screen
// would leave the picture there after the second call.
TEST_F(SpriteSetTest, PuttingASpriteTwiceAtTheSamePlaceRestoresTheScreen) {
  loadAll();
  // The two lines give the larger sprites lit pixels to cross, in colour 3 and colour 1, so that
  // more than a blank background has to come back.
  platform.drawLine(0, 50, 319, 50, 3);
  platform.drawLine(100, 0, 100, 199, 1);
  // A copy, not a reference, which would follow the screen and make the comparisons meaningless.
  // One copy serves all sprites, as each pass must end with the screen as it began.
  const Pixels before = platform.screen().pixels();
  for (int number = 0; number < spriteCount; ++number) {
    SCOPED_TRACE(testing::Message() << "sprite " << number);
    platform.putSprite(90, 45, game.sprites[number]);
    // Without this, a put that drew nothing would pass the test.
    EXPECT_NE(platform.screen().pixels(), before);
    platform.putSprite(90, 45, game.sprites[number]);
    EXPECT_EQ(platform.screen().pixels(), before);
  }
}

}  // namespace
}  // namespace qx
