// What the host is told of the key waits: each prompt's kind, and play with one or two players' keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/game.h"
#include "input/options.h"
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

TEST(KeyWait, AControllersButtonsAloneChooseASpeedPlayAndEndTheGame) {
  // Y shows the instructions, A, X and Start turn their pages, B answers two
  // players, the speed steps down from 9 to 7 and, after B takes it back, up
  // to 7 (the shoulders and the d-pad alike), A enters it; Back in play goes
  // back to the menu (Esc), and Back there is F8.
  // (A kind is told once as it begins: the three pages' buttons come one after another.)
  using B = PadButton;
  const std::vector<std::pair<KeyWait, std::vector<B>>> presses{
      {KeyWait::menuLetter, {B::y}},
      {KeyWait::anyKey, {B::a, B::x, B::start}},
      {KeyWait::playerCount, {B::b}},
      {KeyWait::gameSpeed,
       {B::down, B::leftShoulder, B::left, B::b, B::rightShoulder, B::up, B::up, B::right, B::up, B::up, B::up, B::a}},
      {KeyWait::twoPlayersFirst, {B::back}},
      {KeyWait::menuLetter, {B::back}},
  };
  KeyWaitHost host;
  host.limitUs = 600'000'000;
  PadButtons buttons;
  std::size_t next = 0;
  std::vector<float> delayCounts;
  Game* game = nullptr;
  host.onKeyWait = [&](KeyWait kind) {
    buttons.setKeyWait(kind);
    if (game != nullptr && isPlay(kind)) delayCounts.push_back(game->state.delayCount);
    if (next == presses.size() || kind != presses[next].first) return;
    // A button a tenth of a second, as a player presses them.
    std::int64_t atUs = host.nowUs();
    for (const B button : presses[next].second) {
      atUs += 100'000;
      for (const std::string& key : buttons.press(button).keys) host.pressAt(atUs, key);
    }
    ++next;
  };
  test::Scratch scratch;
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(scratch.directory().c_str()), 0);
  host.dataDir = scratch.path("nodata");
  Platform platform(host);
  const int status = runProgram(platform, [&](Game& g) { game = &g; });
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(next, presses.size());
  EXPECT_EQ(delayCounts, std::vector<float>{12 * 7});
  // Start pauses play (the host's pause, no key); buttons without a use give nothing: X at the menu, A in play.
  buttons.setKeyWait(KeyWait::twoPlayersSecond);
  EXPECT_TRUE(buttons.press(B::start).pause);
  EXPECT_TRUE(buttons.press(B::a).keys.empty());
  buttons.setKeyWait(KeyWait::menuLetter);
  EXPECT_TRUE(buttons.press(B::x).keys.empty());
  EXPECT_FALSE(buttons.press(B::start).pause);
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

TEST(KeyWait, KeysTypedInPlayDoNotAnswerThePromptThatEndsIt) {
  // A paddle key's repeats through the winning miss: the winner's prompt
  // waits for a key of its own, and so does F1's speed question.
  for (const bool winner : {true, false}) {
    KeyWaitHost host;
    host.limitUs = 60'000'000;
    Platform platform(host);
    Game game(platform);
    setStartUpValues(game.state);
    platform.setKeyWait(KeyWait::twoPlayersSecond);
    host.press("j");
    host.press("j");
    host.pressAt(5'000'000, "q");
    host.pressAt(5'000'000, enter);
    if (winner) {
      announceWinner(game, 1);
      EXPECT_EQ(game.state.lastKey, "q");
    } else {
      EXPECT_EQ(readField(game, 2, KeyWait::gameSpeed), "Q");
    }
    EXPECT_GE(platform.programTimeUs(), 5'000'000);
  }
}

}  // namespace
}  // namespace qx
