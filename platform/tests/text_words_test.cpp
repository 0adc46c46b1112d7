// The game's words for a screen reader: which rows the platform says were
// written, and the words a row reads as.
#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "platform/text_grid.h"
#include "tests/support/test_host.h"

namespace qx {
namespace {

class WordsHost : public test::TestHost {
 public:
  void textChanged(int row) override { rows.push_back(row); }
  std::vector<int> rows;
};

TEST(TextWords, ThePlatformTellsTheRowsTextWentOnAndAClear) {
  WordsHost host;
  Platform platform(host);
  platform.printAt(12, 6, "How many players (1 or 2)? ", false);
  platform.print("2", false);
  platform.printAt(3, 5, " 3", true);
  platform.clearScreen();
  EXPECT_EQ(host.rows, (std::vector<int>{12, 12, 3, 0}));
}

TEST(TextWords, ARowReadsAsItsWordsWithItsGapsAndWithoutTheCourt) {
  WordsHost host;
  Platform platform(host);
  platform.printAt(12, 6, "How many players (1 or 2)? ", false);
  platform.printAt(3, 5, " 3", true);
  platform.printAt(3, 34, "12", true);
  // Lines of the court through row 5 read as blanks.
  platform.printAt(5, 2, "ab", false);
  platform.drawLine(40, 36, 200, 36, 3);
  platform.drawLine(220, 33, 228, 38, 3);
  platform.printAt(5, 30, "c", false);
  const Pixels& pixels = platform.screen().pixels();
  EXPECT_EQ(textRowWords(pixels, 12), "How many players (1 or 2)?");
  EXPECT_EQ(textRowWords(pixels, 3), "3, 12");
  EXPECT_EQ(textRowWords(pixels, 5), "ab, c");
  EXPECT_EQ(textRowWords(pixels, 20), "");
}

}  // namespace
}  // namespace qx
