// The rows said to a screen reader.
#include "platform/services/said_rows.h"

#include <cstddef>

#include "platform/text_grid.h"

namespace qx {

// Keeps a written flag and the last said words for each row, so that many writes between two
// settles cost one reading of the row. Row 0 stands for the whole screen and forgets both; a row
// outside the screen is ignored.
void SaidRows::changed(int row) {
  if (row == 0) {
    for (std::string& said : said_) said.clear();
    written_.fill(false);
    return;
  }
  if (row > 0 && row <= textRows) written_[static_cast<std::size_t>(row)] = true;
}

std::vector<SaidRows::Line> SaidRows::settle(const Pixels& pixels, bool quiet) {
  std::vector<Line> lines;
  for (int row = 1; row <= textRows; ++row) {
    const auto r = static_cast<std::size_t>(row);
    if (!written_[r]) continue;
    written_[r] = false;
    const std::string words = textRowWords(pixels, row);
    std::string& said = said_[r];
    if (words == said) continue;
    // "Name?" grown to "Name? Bob" leaves " Bob", said as "Bob" without its blank.
    const bool grew = !said.empty() && words.size() > said.size() && words.compare(0, said.size(), said) == 0;
    std::string news = grew ? words.substr(said.size()) : words;
    if (grew && !news.empty() && news[0] == ' ') news.erase(0, 1);
    // Kept even when nothing is said, so a row blanked and then written again with the same words
    // is said anew.
    said = words;
    if (!quiet && !news.empty()) lines.push_back({row, news});
  }
  return lines;
}

}  // namespace qx
