// The page's recording, handed to page_replays.js.
#include "hosts/web/page_replay.h"

#include <emscripten.h>

#include <cstdio>

#include "core/game.h"

// New lines of the recording (each with its newline), the players and the score so far.
EM_JS(void, qx_page_replay_lines, (const char* lines, int players, int score1, int score2),
      { Module.qxReplays.lines(UTF8ToString(lines), players, score1, score2); });
EM_JS(int, qx_page_date, (), {
  const now = new Date();
  return now.getFullYear() * 10000 + (now.getMonth() + 1) * 100 + now.getDate();
});

namespace qx::web {

std::string today() {
  const int date = qx_page_date();
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date / 10000, date / 100 % 100, date % 100);
  return text;
}

void PageSink::flush() {
  if (lines_.empty()) return;
  int players = 0;
  int score1 = 0;
  int score2 = 0;
  if (game_ != nullptr) {
    players = static_cast<int>(game_->state.playerCount);
    score1 = static_cast<int>(game_->state.score1);
    score2 = static_cast<int>(game_->state.score2);
  }
  qx_page_replay_lines(lines_.c_str(), players, score1, score2);
  lines_.clear();
}

}  // namespace qx::web
