// The window's list of kept replays: their rows (date, players, score, length, a small picture of the end), newest
// first, and the list drawn as a picture of the screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace qx::sdl {

// The small picture of a replay's end: the screen at a fifth of its size.
inline constexpr int thumbnailScale = 5;
inline constexpr int thumbnailWidth = screenWidth / thumbnailScale;
inline constexpr int thumbnailHeight = screenHeight / thumbnailScale;
using Thumbnail = std::array<std::uint8_t, thumbnailWidth * thumbnailHeight>;

// How many rows the list shows at once.
inline constexpr int listRowsShown = 4;

struct ReplayRow {
  std::string path;
  std::string name;
  // "2026-12-20 15:30:12", from the file's name (else its header's date).
  std::string when;
  std::int64_t lengthUs = 0;
  // Filled by playing the replay to its end (endKnown), or why it could not be.
  bool endKnown = false;
  std::string problem;
  int players = 0;
  int score1 = 0;
  int score2 = 0;
  Thumbnail end{};
};

// The folder's recordings, newest first: their names, dates and lengths read
// from the files (a file that cannot be read says why in problem, its end
// then never known).
std::vector<ReplayRow> replayRows(const std::string& folder);

// Plays the row's replay to its end without pacing, pictures or tones, its
// checks compared, for the players, the score and the picture there; what
// went wrong goes to problem. dataDirectory: where the title picture is.
void findEnd(ReplayRow& row, const std::string& dataDirectory);

// The screen at a fifth of its size: each block of 5 by 5 takes the colour
// most of its pixels other than the background have (the background when
// fewer than 3 of them are other), so that thin lines and text stay.
Thumbnail thumbnailOf(const Pixels& pixels);

// The row's lines: "2026-12-20 15:30:12", "2 players, 3-1" (or "..." before
// its end is known, or its problem), "length 05:10".
std::vector<std::string> rowLines(const ReplayRow& row);

// The list as a picture of the screen: a heading, the rows from first (at
// most listRowsShown), the selected one framed, and the keys at the foot.
Pixels listPicture(const std::vector<ReplayRow>& rows, std::size_t first, std::size_t selected,
                   const std::string& folder);

}  // namespace qx::sdl
