// What the host is told of the key waits: each prompt's kind, and play with one or two players' keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/game.h"
#include "platform/keyboard.h"
#include "platform/services/pad_buttons.h"
#include "program/program.h"
#include "rally/scores.h"
#include "tests/support/headless_run.h"
#include "tests/support/test_host.h"

namespace qx {
namespace {

const std::string enter{keys::enter};
const std::string escape{keys::escape};

// A host that keeps each kind it is told, and answers it with onKeyWait.
class KeyWaitHost : public test::TestHost {
 public:
  void keyWaitChanged(KeyWait kind) override {
    keyWaits.push_back(kind);
    if (onKeyWait) onKeyWait(kind);
  }
  std::vector<KeyWait> keyWaits;
  std::function<void(KeyWait)> onKeyWait;
};

// Each kind as it comes and the keys that answer it.
using Answers = std::vector<std::pair<KeyWait, std::vector<std::string>>>;

std::vector<KeyWait> kindsOf(const Answers& answers) {
  std::vector<KeyWait> kinds;
  for (const auto& [kind, keys] : answers) kinds.push_back(kind);
  return kinds;
}

TEST(KeyWait, EveryPromptAndPlayTellTheHostTheirKindOnceAsTheyBegin) {
  // The menu, the three pages, both questions, two-player play, F1's options
  // kept the scores, Esc, a one-player game after its reset, F8.
  const Answers answers{
      {KeyWait::menuLetter, {"i"}},
      {KeyWait::anyKey, {" ", " ", " "}},
      {KeyWait::playerCount, {"2", enter}},
      {KeyWait::gameSpeed, {"0", enter}},
      {KeyWait::twoPlayersFirst, {scanKey(keys::f1Scan)}},
      {KeyWait::gameSpeed, {"3", enter}},
      {KeyWait::yesNo, {"n"}},
      {KeyWait::twoPlayersFirst, {escape}},
      {KeyWait::menuLetter, {"b"}},
      {KeyWait::playerCount, {"1", enter}},
      {KeyWait::gameSpeed, {"0", enter}},
      {KeyWait::yesNo, {"y"}},
      {KeyWait::onePlayer, {scanKey(keys::f8Scan)}},
  };
  test::Scratch scratch;
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(scratch.directory().c_str()), 0);
  KeyWaitHost host;
  host.dataDir = scratch.path("nodata");
  host.limitUs = 600'000'000;
  std::size_t next = 0;
  host.onKeyWait = [&](KeyWait kind) {
    if (next == answers.size() || kind != answers[next].first) return;
    for (const std::string& key : answers[next].second) host.press(key);
    ++next;
  };
  Platform platform(host);
  const int status = runProgram(platform, nullptr);
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(host.keyWaits, kindsOf(answers));
}

TEST(KeyWait, AControllersButtonsAloneGoThroughTheInstructionsIntoPlayAndBackToTheMenu) {
  // Y shows the instructions, A turns their pages, A at the menu begins, B
  // answers two players, A takes the speed as it stands (none: 0), Start in
  // play goes back to the menu; then F8 ends.
  // (A kind is told once as it begins: the three pages' buttons are pressed at once.)
  const std::vector<std::pair<KeyWait, std::vector<PadButton>>> presses{
      {KeyWait::menuLetter, {PadButton::y}},          {KeyWait::anyKey, {PadButton::a, PadButton::x, PadButton::start}},
      {KeyWait::playerCount, {PadButton::b}},         {KeyWait::gameSpeed, {PadButton::a}},
      {KeyWait::twoPlayersFirst, {PadButton::start}}, {KeyWait::menuLetter, {PadButton::a}},
  };
  KeyWaitHost host;
  host.limitUs = 600'000'000;
  std::size_t next = 0;
  host.onKeyWait = [&](KeyWait kind) {
    if (next == presses.size()) {
      host.press(scanKey(keys::f8Scan));
      return;
    }
    if (kind != presses[next].first) return;
    for (const PadButton button : presses[next].second) host.press(std::string(1, padButtonKey(kind, button)));
    ++next;
  };
  test::Scratch scratch;
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(scratch.directory().c_str()), 0);
  host.dataDir = scratch.path("nodata");
  Platform platform(host);
  const int status = runProgram(platform, nullptr);
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(next, presses.size());
  EXPECT_EQ(host.keyWaits.back(), KeyWait::playerCount);
  // Buttons without a use at a moment give nothing: X at the menu, A in play.
  EXPECT_EQ(padButtonKey(KeyWait::menuLetter, PadButton::x), '\0');
  EXPECT_EQ(padButtonKey(KeyWait::twoPlayersSecond, PadButton::a), '\0');
}

TEST(KeyWait, TheWinnersPromptTakesAnyKey) {
  KeyWaitHost host;
  host.limitUs = 60'000'000;
  Platform platform(host);
  Game game(platform);
  setStartUpValues(game.state);
  host.onKeyWait = [&host](KeyWait) { host.press("q"); };
  announceWinner(game, 2);
  EXPECT_EQ(host.keyWaits, std::vector<KeyWait>{KeyWait::anyKey});
  EXPECT_EQ(game.state.lastKey, "q");
}

}  // namespace
}  // namespace qx
