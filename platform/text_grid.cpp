// The text grid read back cell by cell against the glyph table.
#include "platform/text_grid.h"

#include <cstdint>
#include <unordered_map>

#include "platform/cp437.h"
#include "platform/font.h"

namespace qx {

namespace {

// The first row ends in the highest byte, the same order in which cellCode shifts in its pixels,
// so both give equal keys for equal pictures.
std::uint64_t glyphBits(const Glyph& glyph) {
  std::uint64_t bits = 0;
  for (const std::uint8_t row : glyph) bits = bits << 8 | row;
  return bits;
}

const std::unordered_map<std::uint64_t, int>& codesByGlyph() {
  static const std::unordered_map<std::uint64_t, int> table = [] {
    std::unordered_map<std::uint64_t, int> t;
    t.emplace(0, 32);  // a blank cell reads as a space, not as code 0 or 255
    // emplace keeps an entry that is already there, so of codes with the same glyph the lowest
    // wins, and a blank one stays 32.
    for (int code = 0; code < 256; ++code) t.emplace(glyphBits(fontGlyphs()[static_cast<std::size_t>(code)]), code);
    return t;
  }();
  return table;
}

// Three bytes at most, enough up to U+FFFF: U+2588 becomes E2 96 88.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

namespace {

// The cell's pixels as a glyph's bits; false when it holds a colour text never has.
bool cellBits(const Pixels& pixels, int row, int column, std::uint64_t& bits) {
  bits = 0;
  for (int y = 0; y < cellSize; ++y) {
    for (int x = 0; x < cellSize; ++x) {
      const int colour = pixels[((row - 1) * cellSize + y) * screenWidth + (column - 1) * cellSize + x];
      if (colour != 0 && colour != textColour) return false;
      bits = bits << 1 | (colour == textColour ? 1U : 0U);
    }
  }
  return true;
}

}  // namespace

int cellCode(const Pixels& pixels, int row, int column) {
  std::uint64_t bits = 0;
  if (!cellBits(pixels, row, column, bits)) return -1;
  const auto found = codesByGlyph().find(bits);
  return found == codesByGlyph().end() ? -1 : found->second;
}

std::string readText(const Pixels& pixels, int row, int column, int count) {
  std::string text;
  for (int c = column; c < column + count; ++c) {
    const int code = cellCode(pixels, row, c);
    // A '?' here may also be a real one; only cellCode tells them apart.
    text += code < 0 ? '?' : static_cast<char>(code);
  }
  return text;
}

std::string textGridUtf8(const Pixels& pixels) {
  std::string out;
  for (int row = 1; row <= textRows; ++row) {
    for (int column = 1; column <= textColumns; ++column) {
      const int code = cellCode(pixels, row, column);
      appendUtf8(out, code < 0 ? U'?' : cp437ToUnicode()[static_cast<std::size_t>(code)]);
    }
    // The last line ends with a newline too, and trailing blanks stay as spaces.
    out += '\n';
  }
  return out;
}

std::string textRowWords(const Pixels& pixels, int row) {
  std::string words;
  int blanks = 0;
  for (int column = 1; column <= textColumns; ++column) {
    // (A search of the glyphs rather than cellCode's table: a row at a time needs no table.)
    std::uint64_t bits = 0;
    int code = -1;
    if (cellBits(pixels, row, column, bits)) {
      for (int c = 0; c < 256 && code < 0; ++c) {
        if (glyphBits(fontGlyphs()[static_cast<std::size_t>(c)]) == bits) code = c;
      }
    }
    // The court's lines may match the box-drawing glyphs (176 to 223): no words of the game use them.
    if (code < 0 || code == ' ' || code == 0 || code == 255 || (code >= 176 && code <= 223)) {
      ++blanks;
      continue;
    }
    if (!words.empty() && blanks > 0) words += blanks >= 3 ? ", " : " ";
    blanks = 0;
    appendUtf8(words, cp437ToUnicode()[static_cast<std::size_t>(code)]);
  }
  return words;
}

}  // namespace qx
