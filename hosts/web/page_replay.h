// The page's recording: the replay file's lines handed to the page, which
// keeps the newest games in the browser (page_replays.js).
#pragma once

#include <string>
#include <string_view>

#include "platform/replay_file.h"

namespace qx {
struct Game;
}

namespace qx::web {

// Today's date on the page's clock, as a recording's header has it.
std::string today();

// Collects the lines and hands them to the page at each flush, with what the
// list of kept games shows of the game so far (its players and score).
class PageSink : public replay::Sink {
 public:
  void watch(const Game& game) { game_ = &game; }
  void writeLine(std::string_view line) override { lines_.append(line); }
  void flush() override;

 private:
  const Game* game_ = nullptr;
  std::string lines_;
};

}  // namespace qx::web
