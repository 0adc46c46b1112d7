// The rows said to a screen reader: once each, what a row added, nothing when quiet, again after a clear.
#include "platform/services/said_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/test_host.h"

namespace qx {
namespace {

// Checks which words SaidRows gives out once the screen's text has settled. The host passes each
// text change on as a row number, and settle() then hands SaidRows the current pixels and keeps
// only the words. One host and one platform serve the whole test, so each expectation depends on
// what the steps before it printed and settled.
class SayingHost : public test::TestHost {
 public:
  void textChanged(int row) override { rows.changed(row); }
  SaidRows rows;
};

std::vector<std::string> settle(SayingHost& host, Platform& platform, bool quiet = false) {
  std::vector<std::string> words;
  for (const SaidRows::Line& line : host.rows.settle(platform.screen().pixels(), quiet)) words.push_back(line.words);
  return words;
}

TEST(SaidRows, EachLineOnceWhatARowAddedAndNothingWhenQuiet) {
  SayingHost host;
  Platform platform(host);
  platform.printAt(18, 5, "Press <I>nstructions, <B>egin", true);
  EXPECT_EQ(settle(host, platform), (std::vector<std::string>{"Press <I>nstructions, <B>egin"}));
  platform.printAt(18, 5, "Press <I>nstructions, <B>egin", true);
  EXPECT_EQ(settle(host, platform), std::vector<std::string>{}) << "written again, the same words";
  platform.printAt(15, 9, "Reset scores (y/n)? ", false);
  // Both writes come before one settle, so question and answer are said as a single line.
  platform.print("y", false);
  EXPECT_EQ(settle(host, platform), (std::vector<std::string>{"Reset scores (y/n)? y"}));
  platform.printAt(3, 5, " 1", true);
  EXPECT_EQ(settle(host, platform, true), std::vector<std::string>{});
  platform.printAt(3, 5, " 2", true);
  // The 1 passed over by the quiet settle is not said late.
  EXPECT_EQ(settle(host, platform), (std::vector<std::string>{"2"}));
  // After a clear the menu is said again.
  platform.clearScreen();
  platform.printAt(18, 5, "Press <I>nstructions, <B>egin", true);
  EXPECT_EQ(settle(host, platform), (std::vector<std::string>{"Press <I>nstructions, <B>egin"}));
}

}  // namespace
}  // namespace qx
