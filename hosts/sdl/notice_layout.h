// The host's own lines over the picture, in the adapter's font: where their band and lit pixels go.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hosts/sdl/layout.h"

namespace qx::sdl {

// Where a notice stands on the picture.
enum class NoticePlace {
  top = 0,     // at the top left (a replay's line in full screen)
  bottom = 1,  // centred at the foot (a short notice: F9, F12, a refused setting)
  middle = 2,  // centred in the middle (the paused picture's message)
  // centred on the rows just above the game's last one, which its first
  // screens (the title's menu, the instructions, the court) leave blank: a
  // notice at the start of play (the online input delay) that covers nothing
  // of the game's
  aboveFoot = 3,
};

// A notice laid out on the picture box: a dark band, and the font's lit
// pixels on it, all inside the box.
struct NoticeDrawing {
  Box band;
  std::vector<Box> lit;
  int lines = 0;
};

// The most lines a notice takes; a longer one ends its last line with "...".
inline constexpr int longestNoticeLines = 4;

// UTF-8 text in the adapter's character codes (code page 437); a character it
// does not have becomes '?'.
std::string toAdapterCharacters(std::string_view utf8);

// The text's lines (its own line breaks kept) of at most width characters,
// broken after the last space, slash or hyphen that fits, else where the line
// is full.
std::vector<std::string> wrapText(const std::string& text, std::size_t width);

// Lays the text out on the picture box: each font pixel one screen pixel of
// the picture where the line fits, smaller where it does not, and broken into
// lines (at spaces and slashes where it can) when even that is too long.
NoticeDrawing layOutNotice(std::string_view utf8, const Box& picture, NoticePlace place);

}  // namespace qx::sdl
