// The notices' layout: the adapter's characters, lines that fit the picture, the band behind them.
#include "hosts/sdl/notice_layout.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/font.h"
#include "platform/screen.h"

namespace qx::sdl {

namespace {

constexpr int glyphSide = 8;
// Font pixels: around the text on its band, between lines, from the picture's edge to the text.
constexpr int bandPadding = 2;
constexpr int lineGap = 2;
constexpr int edgeGap = 4;
// The game's text rows on the picture.
constexpr int textRows = screenHeight / glyphSide;

// One code point from the UTF-8 text at i (moved past it); U+FFFD for a byte that starts none.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  int more = 0;
  char32_t point = 0;
  if ((lead & 0xE0) == 0xC0) {
    more = 1;
    point = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    more = 2;
    point = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    more = 3;
    point = lead & 0x07;
  } else {
    return 0xFFFD;
  }
  for (int n = 0; n < more; ++n) {
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0xFFFD;
    point = (point << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  return point;
}

}  // namespace

std::vector<std::string> wrapText(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    std::string rest = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (rest.size() > width) {
      std::size_t cut = 0;
      std::size_t skip = 0;
      for (std::size_t i = width; i > 0 && cut == 0; --i) {
        if (rest[i] == ' ') {
          cut = i;
          skip = 1;
        } else if (rest[i - 1] == '/') {
          cut = i;
        }
      }
      // A word longer than the line: after a hyphen in it, else where the line is full.
      for (std::size_t i = width; i > 1 && cut == 0; --i) {
        if (rest[i - 1] == '-') cut = i;
      }
      if (cut == 0) cut = width;
      lines.push_back(rest.substr(0, cut));
      rest.erase(0, cut + skip);
    }
    lines.push_back(rest);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string toAdapterCharacters(std::string_view utf8) {
  const auto& table = cp437ToUnicode();
  std::string codes;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t point = nextCodePoint(utf8, i);
    if (point == U'\n') {
      codes += '\n';
    } else if (point < 0x20) {
      codes += ' ';
    } else if (point < 0x7F) {
      codes += static_cast<char>(point);
    } else {
      const auto found = std::find(table.begin() + 0x80, table.end(), point);
      codes += found != table.end() ? static_cast<char>(found - table.begin()) : '?';
    }
  }
  return codes;
}

NoticeDrawing layOutNotice(std::string_view utf8, const Box& picture, NoticePlace place) {
  NoticeDrawing drawing;
  const std::string text = toAdapterCharacters(utf8);
  if (text.empty() || picture.w <= 0 || picture.h <= 0) return drawing;
  // A font pixel is one screen pixel of the picture; where the text does not
  // fit on one line it may shrink to half of that before it is broken.
  const int naturalW = std::max(1, picture.w / screenWidth);
  const int naturalH = std::max(1, picture.h / screenHeight);
  const int smallestW = std::max(1, (naturalW + 1) / 2);
  int unitW = naturalW;
  std::vector<std::string> lines;
  std::size_t width = 1;
  for (;; --unitW) {
    width = static_cast<std::size_t>(std::max(1, (picture.w / unitW - 2 * edgeGap) / glyphSide));
    lines = wrapText(text, width);
    if (lines.size() == 1 || unitW == smallestW) break;
  }
  const int unitH = std::max(1, naturalH * unitW / naturalW);
  if (lines.size() > static_cast<std::size_t>(longestNoticeLines)) {
    lines.resize(longestNoticeLines);
    std::string& last = lines.back();
    last = last.substr(0, std::min(last.size(), width > 3 ? width - 3 : 0)) + "...";
  }
  drawing.lines = static_cast<int>(lines.size());

  std::size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  const int blockW = static_cast<int>(longest) * glyphSide * unitW;
  const int blockH = (drawing.lines * (glyphSide + lineGap) - lineGap) * unitH;
  int left = picture.x + edgeGap * unitW;
  int top = picture.y + edgeGap * unitH;
  if (place != NoticePlace::top) left = picture.x + (picture.w - blockW) / 2;
  if (place == NoticePlace::bottom) top = picture.y + picture.h - edgeGap * unitH - blockH;
  if (place == NoticePlace::middle) top = picture.y + (picture.h - blockH) / 2;
  drawing.band = {left - bandPadding * unitW, top - bandPadding * unitH, blockW + 2 * bandPadding * unitW,
                  blockH + 2 * bandPadding * unitH};
  if (place == NoticePlace::bottom || place == NoticePlace::aboveFoot) {
    // The game's own last text rows (above the last one), whole and as wide
    // as the picture, as many as the lines take, the lines in their middle:
    // no part of the game's line ("Press F8 to Exit.") shows beside or
    // through the notice, or the notice leaves that line whole.
    const auto rowTop = [&](int row) { return picture.y + row * picture.h / textRows; };
    const int bottom = place == NoticePlace::bottom ? picture.y + picture.h : rowTop(textRows - 1);
    int row = place == NoticePlace::bottom ? textRows - 1 : textRows - 2;
    while (row > 0 && bottom - rowTop(row) < blockH) --row;
    drawing.band = {picture.x, rowTop(row), picture.w, bottom - rowTop(row)};
    top = rowTop(row) + (drawing.band.h - blockH) / 2;
  }

  const auto& glyphs = fontGlyphs();
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    const int lineW = static_cast<int>(line.size()) * glyphSide * unitW;
    const int x0 = place == NoticePlace::top ? left : left + (blockW - lineW) / 2;
    const int y0 = top + static_cast<int>(n) * (glyphSide + lineGap) * unitH;
    for (int row = 0; row < glyphSide; ++row) {
      // Each run of lit pixels along the row is one box.
      int runStart = -1;
      const int columns = static_cast<int>(line.size()) * glyphSide;
      for (int column = 0; column <= columns; ++column) {
        bool lit = false;
        if (column < columns) {
          const Glyph& glyph = glyphs[static_cast<unsigned char>(line[static_cast<std::size_t>(column / glyphSide)])];
          lit = (glyph[static_cast<std::size_t>(row)] & (0x80 >> (column % glyphSide))) != 0;
        }
        if (lit && runStart < 0) runStart = column;
        if (!lit && runStart >= 0) {
          drawing.lit.push_back({x0 + runStart * unitW, y0 + row * unitH, (column - runStart) * unitW, unitH});
          runStart = -1;
        }
      }
    }
  }
  return drawing;
}

}  // namespace qx::sdl
