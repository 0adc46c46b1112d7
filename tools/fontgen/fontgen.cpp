// Build-time tool: rasterises the adapter's 8 x 8 font into the glyph table the program is built with.
//
// usage: fontgen FONT.ttf OUTPUT.cpp
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdio>
#include <fstream>

#include "platform/cp437.h"

namespace {

constexpr int cell = 8;
constexpr int ascender = 7;

int fail(const char* what, const char* detail) {
  std::fprintf(stderr, "fontgen: %s: %s\n", what, detail);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage", "fontgen FONT.ttf OUTPUT.cpp");
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) return fail("FreeType", "cannot start");
  if (FT_New_Face(library, argv[1], 0, &face) != 0) return fail("cannot open font", argv[1]);
  if (FT_Set_Pixel_Sizes(face, 0, cell) != 0) return fail("cannot size font", argv[1]);

  std::array<std::array<unsigned, cell>, 256> glyphs{};
  const auto& unicode = qx::cp437ToUnicode();
  for (int code = 0; code < 256; ++code) {
    const char32_t character = unicode[static_cast<std::size_t>(code)];
    if (character == U' ') continue;
    const FT_UInt index = FT_Get_Char_Index(face, character);
    if (index == 0) {
      std::fprintf(stderr, "fontgen: no glyph for code %d (U+%04X)\n", code, static_cast<unsigned>(character));
      return 1;
    }
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) {
      return fail("cannot render glyph of code", std::to_string(code).c_str());
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      const int y = ascender - slot->bitmap_top + static_cast<int>(row);
      for (unsigned column = 0; column < bitmap.width; ++column) {
        const int x = slot->bitmap_left + static_cast<int>(column);
        const unsigned char byte = bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column / 8];
        const bool on = (byte >> (7 - column % 8)) & 1U;
        if (!on) continue;
        if (x < 0 || x >= cell || y < 0 || y >= cell) {
          std::fprintf(stderr, "fontgen: glyph of code %d leaves its 8 x 8 cell\n", code);
          return 1;
        }
        glyphs[static_cast<std::size_t>(code)][static_cast<std::size_t>(y)] |= 0x80U >> x;
      }
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  std::ofstream out(argv[2]);
  if (!out) return fail("cannot write", argv[2]);
  out << "// Generated at build time by tools/fontgen from the adapter's 8 x 8 font. Do not edit.\n"
         "#include \"platform/font.h\"\n\nnamespace qx {\n\nconst std::array<Glyph, 256>& fontGlyphs() {\n"
         "  static constexpr std::array<Glyph, 256> glyphs{{\n";
  for (const auto& glyph : glyphs) {
    out << "      {{";
    for (int row = 0; row < cell; ++row) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", glyph[static_cast<std::size_t>(row)]);
      out << hex << (row + 1 < cell ? ", " : "");
    }
    out << "}},\n";
  }
  out << "  }};\n  return glyphs;\n}\n\n}  // namespace qx\n";
  return out ? 0 : fail("cannot write", argv[2]);
}
