// The game's words for a screen reader: the rows of the text screen the game
// wrote, said once each when the game settles.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/screen.h"

namespace qx {

// A host tells it of each row the game writes (Host::textChanged) and, when
// the game settles (a key wait begins, a frame begins), takes the lines to
// say: each written row as it reads now (textRowWords), when its words
// changed since it was last said; a row that grew (an answer typed after its
// question) says only what was added. A cleared screen forgets what was said.
class SaidRows {
 public:
  void changed(int row);
  // The lines to say now, top row first, each with its row; quiet: none are
  // said (a replay faster than 1x), though they count as said.
  struct Line {
    int row = 0;
    std::string words;
  };
  std::vector<Line> settle(const Pixels& pixels, bool quiet);

 private:
  std::array<bool, textRows + 1> written_{};
  std::array<std::string, textRows + 1> said_{};
};

}  // namespace qx
