// The window's list of kept replays: the folder read, each replay played to its end for its row, the list drawn.
#include "hosts/sdl/replay_list.h"

#include <algorithm>

#include "hosts/sdl/replay_folder.h"
#include "platform/replay_file.h"
#include "platform/services/replay_read.h"
#include "program/key_source.h"
#include "program/replay_runs.h"

namespace qx::sdl {

namespace {

// "2026-12-20 15:30:12" from quorvix-2026-12-20-153012....qxr.
std::string whenFromName(const std::string& name) {
  constexpr std::size_t stamp = 8;  // after "quorvix-"
  // The 25 characters needed keep both substr calls in range. In quorvix-2026-12-20-153012.qxr the
  // day starts at 8, the dash checked here is at 18 and the time starts at 19.
  if (name.size() < stamp + 17 || name[stamp + 10] != '-') return {};
  const std::string day = name.substr(stamp, 10);
  const std::string time = name.substr(stamp + 11, 6);
  if (time.find_first_not_of("0123456789") != std::string::npos) return {};
  return day + " " + time.substr(0, 2) + ":" + time.substr(2, 2) + ":" + time.substr(4, 2);
}

// Takes the text by value to cut it to at most textColumns - column characters; the column must
// not be past textColumns, or the cast would turn a negative room into a huge one.
void printAt(GraphicsScreen& screen, int row, int column, std::string text) {
  text.resize(std::min<std::size_t>(text.size(), static_cast<std::size_t>(textColumns - column)));
  screen.locate(row, column);
  screen.print(text, false);
}

}  // namespace

// Only reads the files; scores and the end's picture wait for findEnd, which has to play a replay
// through. A file that cannot be read still gets its row, with the reason in problem.
std::vector<ReplayRow> replayRows(const std::string& folder) {
  std::vector<std::string> names = fileNames(folder);
  std::erase_if(names, [](const std::string& name) { return !isRecordingName(name); });
  // The arguments are swapped to put the newest first.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return recordingOlder(b, a); });
  std::vector<ReplayRow> rows;
  for (const std::string& name : names) {
    ReplayRow row;
    row.name = name;
    row.path = folder + "/" + name;
    row.when = whenFromName(name);
    replay::Replay replay;
    std::string why;
    if (replay::readFile(row.path, replay, why) != replay::FileReading::read) {
      row.problem = why;
    } else {
      // A replay without an end record is as long as its last known time.
      row.lengthUs = replay.end ? replay.end->atUs : replay.lastUs;
      // The header's date only stands in for a name that holds no time.
      if (row.when.empty()) row.when = replay.header.date;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Reads the file again, since replayRows keeps no replay in the row. A row with a problem is left
// alone, but one whose end is known is played again, so the caller should ask once.
void findEnd(ReplayRow& row, const std::string& dataDirectory) {
  if (!row.problem.empty()) return;
  replay::Replay replay;
  std::string why;
  if (replay::readFile(row.path, replay, why) != replay::FileReading::read) {
    row.problem = why;
    return;
  }
  const ReplayEnd end = playToEnd(replay, dataDirectory);
  // The play went otherwise than recorded, so its scores and picture are not taken, and endKnown
  // stays as it was.
  if (!end.difference.empty()) {
    row.problem = "does not match this build";
    return;
  }
  row.endKnown = true;
  row.players = end.players;
  row.score1 = end.score1;
  row.score2 = end.score2;
  row.end = thumbnailOf(end.shown);
}

// Each small pixel stands for a square of thumbnailScale by thumbnailScale screen pixels and takes
// one colour from it, without blending.
Thumbnail thumbnailOf(const Pixels& pixels) {
  Thumbnail small{};
  for (int y = 0; y < thumbnailHeight; ++y) {
    for (int x = 0; x < thumbnailWidth; ++x) {
      std::array<int, 4> counts{};
      for (int dy = 0; dy < thumbnailScale; ++dy) {
        for (int dx = 0; dx < thumbnailScale; ++dx) {
          const int colour =
              pixels[static_cast<std::size_t>((y * thumbnailScale + dy) * screenWidth + x * thumbnailScale + dx)] & 3;
          ++counts[static_cast<std::size_t>(colour)];
        }
      }
      // Colour 0 is left out of the contest, so that thin shapes survive on a large background: 3
      // pixels of another colour are enough. Of equal counts the lower colour wins. With 1 pixel
      // of colour 1 and 4 of colour 2 the result is 2; with 2 of each it is 0.
      const auto most = std::max_element(counts.begin() + 1, counts.end());
      small[static_cast<std::size_t>(y * thumbnailWidth + x)] =
          *most >= 3 ? static_cast<std::uint8_t>(most - counts.begin()) : 0;
    }
  }
  return small;
}

// The problem is tested first, because a row that failed may never get endKnown and would show
// "..." for good.
std::vector<std::string> rowLines(const ReplayRow& row) {
  std::string facts;
  if (!row.problem.empty()) {
    facts = row.problem;
  } else if (!row.endKnown) {
    facts = "...";
  } else if (row.players == 2) {
    facts = "2 players, " + std::to_string(row.score1) + "-" + std::to_string(row.score2);
  } else if (row.players == 1) {
    facts = "1 player, " + std::to_string(row.score1);
  } else {
    facts = "no game played";
  }
  return {row.when, facts, "length " + ReplayKeys::timeText(row.lengthUs)};
}

// Draws at most listRowsShown rows from first on and does not scroll by itself: the caller must
// choose first so that selected is among them, or no frame is drawn.
Pixels listPicture(const std::vector<ReplayRow>& rows, std::size_t first, std::size_t selected,
                   const std::string& folder) {
  GraphicsScreen screen;
  screen.clear();
  // Returns early, as the heading below would otherwise count "1 of 0".
  if (rows.empty()) {
    printAt(screen, 11, 12, "No replays kept yet");
    printAt(screen, 13, 2, folder);
    printAt(screen, 25, 2, "Esc leaves");
    return screen.pixels();
  }
  printAt(screen, 1, 1,
          "Replays: " + std::to_string(selected + 1) + " of " + std::to_string(rows.size()) + ", newest first");
  // Each row 5 text rows high: the picture of its end at the left, its lines beside it.
  for (std::size_t i = first; i < rows.size() && i < first + listRowsShown; ++i) {
    // Text rows count from 1 and are 8 pixels high, so the entries start at text rows 3, 8, 13 and
    // at pixel rows 16, 56, 96.
    const int textRow = 3 + static_cast<int>(i - first) * 5;
    const int top = (textRow - 1) * 8;
    const int left = 8;
    const ReplayRow& row = rows[i];
    for (int y = 0; y < thumbnailHeight; ++y) {
      for (int x = 0; x < thumbnailWidth; ++x) {
        screen.setPixel(left + x, top + y, row.end[static_cast<std::size_t>(y * thumbnailWidth + x)]);
      }
    }
    const std::vector<std::string> lines = rowLines(row);
    for (std::size_t line = 0; line < lines.size(); ++line) {
      // The lines start one text row below the picture's top, at column 11, to the right of it.
      printAt(screen, textRow + static_cast<int>(line) + 1, 11, lines[line]);
    }
    // The frame stands 3 pixels outside the picture and runs on to the right around the lines; for
    // the first entry its corner is at x 5, y 13.
    if (i == selected) {
      const int colour = 1;
      screen.drawLine(left - 3, top - 3, screenWidth - 4, top - 3, colour);
      screen.drawLine(left - 3, top + thumbnailHeight + 2, screenWidth - 4, top + thumbnailHeight + 2, colour);
      screen.drawLine(left - 3, top - 3, left - 3, top + thumbnailHeight + 2, colour);
      screen.drawLine(screenWidth - 4, top - 3, screenWidth - 4, top + thumbnailHeight + 2, colour);
    }
  }
  printAt(screen, 25, 1, "Up/Down: choose, Enter: watch, Esc: leave");
  return screen.pixels();
}

}  // namespace qx::sdl
