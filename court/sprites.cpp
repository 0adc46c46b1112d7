// The sixteen sprites as text pictures, the 599-word stream packed from them at compile time, and its loader.
#include "court/sprites.h"

#include <string_view>

#include "core/game.h"
#include "platform/rounding.h"

namespace qx {

namespace {

// The artwork in load order, one line per pixel row, top row
// first: '.' is colour 0, '1', '2' and '3' are colours 1, 2 and 3. Every
// picture begins and ends with a line break so that its rows line up here.
constexpr std::array<std::string_view, spriteCount> pictures = {
    // Sprite 0: disc, depth slot 6, 21 x 18.
    R"(
.......3333333.......
.....33333333333.....
...333333333333333...
..33333333333333333..
..33333333333333333..
.3333333333333333333.
.3333333333333333333.
333333333333333333333
333333333333333333333
333333333333333333333
333333333333333333333
.3333333333333333333.
.3333333333333333333.
..33333333333333333..
..33333333333333333..
...333333333333333...
.....33333333333.....
.......3333333.......
)",
    // Sprite 1: disc, depth slot 5, 17 x 16.
    R"(
......33333......
....333333333....
..3333333333333..
.333333333333333.
.333333333333333.
33333333333333333
33333333333333333
33333333333333333
33333333333333333
33333333333333333
33333333333333333
.333333333333333.
.333333333333333.
..3333333333333..
....333333333....
......33333......
)",
    // Sprite 2: disc, depth slot 4, 15 x 14.
    R"(
......333......
....3333333....
..33333333333..
.3333333333333.
.3333333333333.
333333333333333
333333333333333
333333333333333
333333333333333
.3333333333333.
.3333333333333.
..33333333333..
....3333333....
......333......
)",
    // Sprite 3: disc, depth slot 3, 13 x 10.
    R"(
....33333....
..333333333..
.33333333333.
.33333333333.
3333333333333
3333333333333
.33333333333.
.33333333333.
..333333333..
....33333....
)",
    // Sprite 4: disc, depth slot 2, 9 x 8.
    R"(
...333...
.3333333.
333333333
333333333
333333333
333333333
.3333333.
...333...
)",
    // Sprite 5: disc, depth slot 1 (farthest), 5 x 4.
    R"(
.333.
33333
33333
.333.
)",
    // Sprite 6: disc, depth slot 7, 23 x 20.
    R"(
.......333333333.......
.....3333333333333.....
...33333333333333333...
..3333333333333333333..
..3333333333333333333..
.333333333333333333333.
.333333333333333333333.
33333333333333333333333
33333333333333333333333
33333333333333333333333
33333333333333333333333
33333333333333333333333
33333333333333333333333
.333333333333333333333.
.333333333333333333333.
..3333333333333333333..
..3333333333333333333..
...33333333333333333...
.....3333333333333.....
.......333333333.......
)",
    // Sprite 7: disc, depth slot 8 (nearest), 25 x 22.
    R"(
.......33333333333.......
.....333333333333333.....
...3333333333333333333...
..333333333333333333333..
..333333333333333333333..
.33333333333333333333333.
.33333333333333333333333.
3333333333333333333333333
3333333333333333333333333
3333333333333333333333333
3333333333333333333333333
3333333333333333333333333
3333333333333333333333333
3333333333333333333333333
3333333333333333333333333
.33333333333333333333333.
.33333333333333333333333.
..333333333333333333333..
..333333333333333333333..
...3333333333333333333...
.....333333333333333.....
.......33333333333.......
)",
    // Sprite 8: paddle of player 1, 32 x 13.
    R"(
..1111111111111111111111111111..
..1111111111111111111111111111..
..1111111111111111111111111111..
.111111111111111111111111111111.
111111....................111111
111111....................111111
111111....................111111
111111....................111111
111111....................111111
.111111111111111111111111111111.
..1111111111111111111111111111..
..1111111111111111111111111111..
..1111111111111111111111111111..
)",
    // Sprite 9: paddle of player 2, 32 x 13.
    R"(
..2222222222222222222222222222..
..2222222222222222222222222222..
..2222222222222222222222222222..
.222222222222222222222222222222.
222222....................222222
222222....................222222
222222....................222222
222222....................222222
222222....................222222
.222222222222222222222222222222.
..2222222222222222222222222222..
..2222222222222222222222222222..
..2222222222222222222222222222..
)",
    // Sprite 10: label PLAYER1, 47 x 10.
    R"(
...............................................
..1111..11......1...1...1.11111..1111....11....
..11.11.11.....111..11.11.11111..11.11..111....
..11..1.11....11111..111..11.....11..1...11....
..11.11.11....11.11...1...1111...11.11...11....
..1111..11....11111...1...1111...1111....11....
..11....11....11.11...1...11.....11.11...11....
..11....11111.11.11...1...11111..11.11...11....
..11....11111.11.11..111..11111..11.11..1111...
...............................................
)",
    // Sprite 11: label PLAYER2, 47 x 10.
    R"(
...............................................
..2222..22......2...2...2.22222..2222...2222...
..22.22.22.....222..22.22.22222..22.22.222222..
..22..2.22....22222..222..22.....22..2.22..22..
..22.22.22....22.22...2...2222...22.22....222..
..2222..22....22222...2...2222...2222....222...
..22....22....22.22...2...22.....22.22..222....
..22....22222.22.22...2...22222..22.22.222222..
..22....22222.22.22..222..22222..22.22.222222..
...............................................
)",
    // Sprite 12: arrow pointing right, colour 1, 9 x 5.
    R"(
....1....
....111..
111111111
....111..
....1....
)",
    // Sprite 13: arrow pointing up, colour 1, 5 x 8.
    R"(
..1..
..1..
.111.
.111.
11111
..1..
..1..
..1..
)",
    // Sprite 14: arrow pointing up, colour 2, 5 x 8.
    R"(
..2..
..2..
.222.
.222.
22222
..2..
..2..
..2..
)",
    // Sprite 15: arrow pointing right, colour 2, 9 x 5.
    R"(
....2....
....222..
222222222
....222..
....2....
)",
};

// The layout of a sprite's array: two header words, then the rows.
constexpr std::size_t headerWords = 2;
constexpr int bitsPerPixel = 2;
constexpr int pixelsPerByte = 4;
constexpr int bitsPerByte = 8;
// The leftmost pixel of a byte sits in its two most significant bits.
constexpr int leftmostPixelShift = 6;
// Of the two bytes in a word, the first is in the low half.
constexpr int secondByteShift = 8;

// Sprites 12 to 15, the arrows, are always 11 words long, whatever their rows need.
constexpr int firstArrowSprite = 12;
constexpr std::size_t arrowWords = 11;

// The depth slot whose ball each disc sprite (0 to 7) is; sprites 8 and 9 are
// the paddles of players 1 and 2.
constexpr std::array<int, 8> depthSlotOfDisc = {6, 5, 4, 3, 2, 1, 7, 8};
constexpr int firstPaddleSprite = 8;
constexpr int lastPaddleSprite = 9;

// The loader's rule for the index of the last word: INT(w * 0.125 + 0.875) * h * 0.5 + 2.
constexpr float bytesPerBit = 0.125F;
constexpr float roundUpToByte = 0.875F;
constexpr float wordsPerByte = 0.5F;

struct PictureSize {
  int widthPixels = 0;
  int height = 0;
};

// The rows of a picture without the line break that opens it.
constexpr std::string_view rowsOf(std::string_view picture) {
  if (picture.empty() || picture.front() != '\n') throw "a picture starts with a line break";
  return picture.substr(1);
}

// The width and height of a picture, which must be a rectangle of pixel characters.
constexpr PictureSize sizeOf(std::string_view picture) {
  const std::string_view rows = rowsOf(picture);
  const std::size_t width = rows.find('\n');
  if (width == 0 || width == std::string_view::npos) throw "a picture has at least one non-empty row";
  if (rows.size() % (width + 1) != 0) throw "every row of a picture has the same width";
  const std::size_t height = rows.size() / (width + 1);
  for (std::size_t row = 0; row < height; ++row) {
    if (rows[row * (width + 1) + width] != '\n') throw "every row of a picture has the same width";
  }
  return {static_cast<int>(width), static_cast<int>(height)};
}

// The colour number of one pixel of a picture's rows, of the given width.
constexpr int colourAt(std::string_view rows, int widthPixels, int row, int column) {
  const char pixel = rows[static_cast<std::size_t>(row * (widthPixels + 1) + column)];
  switch (pixel) {
    case '.': return 0;
    case '1': return 1;
    case '2': return 2;
    case '3': return 3;
  }
  throw "a pixel is one of . 1 2 3";
}

// Each row starts on a fresh byte: ceil(width in bits / 8).
constexpr std::size_t rowBytesOf(int widthBits) {
  return static_cast<std::size_t>((widthBits + bitsPerByte - 1) / bitsPerByte);
}

// The length of sprite number's array: N + 1 words, N = floor(ceil(w / 8) * h / 2) + 2,
// or 11 words for an arrow.
constexpr std::size_t wordsOf(int number) {
  if (number >= firstArrowSprite) return arrowWords;
  const PictureSize size = sizeOf(pictures[static_cast<std::size_t>(number)]);
  const std::size_t rowsBytes = rowBytesOf(size.widthPixels * bitsPerPixel) * static_cast<std::size_t>(size.height);
  return rowsBytes / 2 + headerWords + 1;
}

constexpr std::size_t streamWords() {
  std::size_t words = 0;
  for (int number = 0; number < spriteCount; ++number) words += wordsOf(number);
  return words;
}

static_assert(streamWords() == spriteDataWords, "the sixteen arrays make up the whole stream");

// Pack the pictures into the stream: per sprite its width in bits and height,
// then its rows as bytes, two to a word, then zeros up to the array's length
// (the unused last word of sprites 0 to 11 and the spare bytes of the arrows).
constexpr std::array<std::uint16_t, spriteDataWords> packStream() {
  std::array<std::uint16_t, spriteDataWords> stream{};
  std::size_t start = 0;
  for (int number = 0; number < spriteCount; ++number) {
    const std::string_view picture = pictures[static_cast<std::size_t>(number)];
    const PictureSize size = sizeOf(picture);
    const int widthBits = size.widthPixels * bitsPerPixel;
    const std::size_t rowBytes = rowBytesOf(widthBits);
    const std::size_t rowsBytes = rowBytes * static_cast<std::size_t>(size.height);
    const std::size_t words = wordsOf(number);
    if (number < firstArrowSprite && (rowsBytes % 2 != 0 || headerWords + rowsBytes / 2 + 1 != words)) {
      throw "the rows of sprites 0 to 11 fill words 2 to N - 1";
    }
    if (headerWords + (rowsBytes + 1) / 2 > words) throw "the rows fit in the array";
    const std::string_view rows = rowsOf(picture);
    stream[start] = static_cast<std::uint16_t>(widthBits);
    stream[start + 1] = static_cast<std::uint16_t>(size.height);
    for (int row = 0; row < size.height; ++row) {
      for (int column = 0; column < size.widthPixels; ++column) {
        const std::size_t byte =
            static_cast<std::size_t>(row) * rowBytes + static_cast<std::size_t>(column / pixelsPerByte);
        const int inByte = leftmostPixelShift - bitsPerPixel * (column % pixelsPerByte);
        const int inWord = byte % 2 == 0 ? 0 : secondByteShift;
        stream[start + headerWords + byte / 2] |=
            static_cast<std::uint16_t>(colourAt(rows, size.widthPixels, row, column) << inByte << inWord);
      }
    }
    start += words;
  }
  return stream;
}

constexpr std::array<std::uint16_t, spriteDataWords> packedStream = packStream();

// The half sizes that centre sprites 0 to 9 on a point.
void fillHalfSizes(GameState& state, int number, int widthBits, int height) {
  if (number < firstPaddleSprite) {
    const auto slot = static_cast<std::size_t>(depthSlotOfDisc[static_cast<std::size_t>(number)]);
    state.ballHalfWidth[slot] = static_cast<std::int16_t>(divTrunc(widthBits, 4));
    state.ballHalfHeight[slot] = static_cast<std::int16_t>(divTrunc(height, 2));
  } else if (number <= lastPaddleSprite) {
    const auto player = static_cast<std::size_t>(number - firstPaddleSprite + 1);
    state.paddleHalfWidth[player] =
        static_cast<std::int16_t>(roundHalfAway(static_cast<float>(divTrunc(widthBits, 4)) - 0.5F));
    state.paddleHalfHeight[player] = static_cast<std::int16_t>(divTrunc(height, 2));
  }
}

}  // namespace

const std::array<std::uint16_t, spriteDataWords>& spriteData() { return packedStream; }

void loadSpriteSet(Game& game, int first, int last) {
  const std::array<std::uint16_t, spriteDataWords>& stream = spriteData();
  std::size_t& position = game.sprites.readPosition;
  const auto next = [&stream, &position] { return stream.at(position++); };
  for (int number = first; number <= last; ++number) {
    game.platform.checkPoint();
    std::vector<std::uint16_t>& array = game.sprites.arrays[static_cast<std::size_t>(number)];
    array.clear();
    if (number >= firstArrowSprite) {
      // The arrows' header words come from the stream like the rest of them.
      for (std::size_t index = 0; index < arrowWords; ++index) array.push_back(next());
      continue;
    }
    const std::uint16_t widthBits = next();
    const std::uint16_t height = next();
    const float w = widthBits;
    const float h = height;
    const float lastIndex = intFloor(w * bytesPerBit + roundUpToByte) * h * wordsPerByte + 2;
    fillHalfSizes(game.state, number, widthBits, height);
    array.push_back(widthBits);
    array.push_back(height);
    for (int index = static_cast<int>(headerWords); static_cast<float>(index) <= lastIndex; ++index) {
      array.push_back(next());
    }
  }
}

}  // namespace qx
