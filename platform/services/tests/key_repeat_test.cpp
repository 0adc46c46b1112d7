// The held-key rule: when a held key repeats, at both rates; and the key feed
// of a host's sources, with its pause.
#include "platform/services/key_repeat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/key_wait.h"
#include "platform/keyboard.h"
#include "platform/services/key_feed.h"

namespace qx {
namespace {

struct Stroke {
  std::string key;
  std::int64_t atMs = 0;
  bool operator==(const Stroke&) const = default;
};

// A failure shows the key (a scan code as "\0" and its number) and its time.
void PrintTo(const Stroke& stroke, std::ostream* out) {
  const bool scan = stroke.key.size() == 2 && stroke.key[0] == '\0';
  *out << (scan ? "scan " + std::to_string(static_cast<unsigned char>(stroke.key[1])) : "\"" + stroke.key + "\"")
       << " at " << stroke.atMs << " ms";
}

// Given a key pressed at 0 and released at releaseMs, the keystrokes a host
// polling every millisecond delivers, with their times.
std::vector<Stroke> holdFor(KeyRepeatRate rate, std::int64_t releaseMs) {
  KeyRepeat repeat(rate);
  std::vector<Stroke> strokes;
  std::vector<std::string> keys;
  for (std::int64_t ms = 0; ms <= releaseMs + 1000; ++ms) {
    if (ms == 0) repeat.press("d", 0, keys);
    if (ms == releaseMs) repeat.release("d");
    repeat.due(ms * 1000, keys);
    for (const std::string& key : keys) strokes.push_back({key, ms});
    keys.clear();
  }
  return strokes;
}

TEST(KeyRepeatTest, PressHoldTwoSecondsReleaseAtTheReferenceRate) {
  const std::vector<Stroke> strokes = holdFor(KeyRepeatRate::reference, 2000);
  // The press, then 500 ms later the first repeat, then 10.9 a second until the release.
  EXPECT_EQ(strokes[0], (Stroke{"d", 0}));
  ASSERT_EQ(strokes.size(), 1u + 17u);
  EXPECT_EQ(strokes[1].atMs, 500);
  EXPECT_EQ(strokes[2].atMs, 592);  // 500 + 91.74, seen at the next whole millisecond
  EXPECT_EQ(strokes.back().atMs, 1968);
}

TEST(KeyRepeatTest, PressHoldTwoSecondsReleaseAtTheFastRate) {
  const std::vector<Stroke> strokes = holdFor(KeyRepeatRate::fast, 2000);
  // 250 ms, then 30 a second: repeats at 250, 284, 317, ... 1983.
  ASSERT_EQ(strokes.size(), 1u + 53u);
  EXPECT_EQ(strokes[1].atMs, 250);
  EXPECT_EQ(strokes[2].atMs, 284);
  EXPECT_EQ(strokes.back().atMs, 1984);
}

TEST(KeyRepeatTest, OnlyTheLastKeyPressedRepeatsAndDesktopRepeatsAddNothing) {
  KeyRepeat repeat;
  std::vector<std::string> keys;
  repeat.press("a", 0, keys);
  repeat.press("a", 100'000, keys);  // the desktop's own repeat of a held key
  repeat.press("w", 200'000, keys);
  repeat.release("a");  // releasing the other key leaves w repeating
  repeat.due(699'000, keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "w"}));
  repeat.due(700'000, keys);
  EXPECT_EQ(keys.back(), "w");
  EXPECT_EQ(keys.size(), 3u);
  repeat.releaseAll();
  EXPECT_EQ(repeat.nextDueUs(), -1);
}

TEST(KeyRepeatTest, AStallGivesOneRepeatNotABurst) {
  KeyRepeat repeat;
  std::vector<std::string> keys;
  repeat.press("x", 0, keys);
  repeat.due(5'000'000, keys);
  EXPECT_EQ(keys.size(), 2u);
  EXPECT_GT(repeat.nextDueUs(), 5'000'000);
  EXPECT_LE(repeat.nextDueUs(), 5'000'000 + 91'744);
}

TEST(KeyRepeatTest, RateWords) {
  KeyRepeatRate rate = KeyRepeatRate::reference;
  EXPECT_TRUE(parseKeyRepeatRate("fast", rate));
  EXPECT_EQ(rate, KeyRepeatRate::fast);
  EXPECT_STREQ(keyRepeatRateName(rate), "fast");
  EXPECT_TRUE(parseKeyRepeatRate("reference", rate));
  EXPECT_EQ(rate, KeyRepeatRate::reference);
  EXPECT_FALSE(parseKeyRepeatRate("Fast", rate));
  EXPECT_EQ(rate, KeyRepeatRate::reference);
}

// ---- The key feed ----------------------------------------------------------------

// What a host reports at a moment.
struct FeedStep {
  enum class Kind { press = 0, release = 1, stroke = 2, pause = 3, wait = 4 };
  std::int64_t atMs = 0;
  Kind kind = Kind::press;
  std::size_t source = 0;
  std::string key;
  // What the game waits for from here on (Kind::wait).
  KeyWait wait = KeyWait::none;
};

struct FeedCase {
  const char* name = "";
  std::vector<FeedStep> steps;
  std::int64_t untilMs = 0;
  std::vector<Stroke> strokes;
  // When a keystroke ended the pause.
  std::vector<std::int64_t> pauseEndsMs;
};

struct FeedRun {
  std::vector<Stroke> strokes;
  std::vector<std::int64_t> pauseEndsMs;
};

// The feed driven by a host that, when sleeping, polls every millisecond, or
// sleeps to the next step or the feed's next due time (rounded up to whole
// milliseconds, as the page's timers are).
// Sources 0 and 1 are shared (a keyboard, the page's keys), 2 is player 1's
// pad and 3 player 2's.
FeedRun feed(const FeedCase& c, bool sleepToTheNextDueTime) {
  KeyFeed feed(4);
  feed.setOwner(2, 1);
  feed.setOwner(3, 2);
  FeedRun run;
  std::vector<std::string> keys;
  auto given = [&](std::int64_t ms) {
    for (const std::string& key : keys) run.strokes.push_back({key, ms});
    keys.clear();
  };
  std::size_t next = 0;
  for (std::int64_t ms = 0; ms <= c.untilMs;) {
    for (; next < c.steps.size() && c.steps[next].atMs == ms; ++next) {
      const FeedStep& step = c.steps[next];
      const bool dropped = feed.drops(step.key);
      bool ended = false;
      switch (step.kind) {
        case FeedStep::Kind::press: ended = feed.press(step.source, step.key, ms * 1000, keys); break;
        case FeedStep::Kind::release: feed.release(step.source, step.key); break;
        case FeedStep::Kind::stroke: ended = feed.stroke(step.key, keys); break;
        case FeedStep::Kind::pause: feed.pause(); break;
        case FeedStep::Kind::wait: feed.setKeyWait(step.wait); break;
      }
      if (ended) run.pauseEndsMs.push_back(ms);
      // A key the feed said it drops ends the pause and gives nothing.
      if (dropped && step.kind != FeedStep::Kind::release && step.kind != FeedStep::Kind::wait) {
        EXPECT_TRUE(ended && keys.empty()) << c.name << " " << ms;
      }
      given(ms);
    }
    feed.due(ms * 1000, keys);
    given(ms);
    std::int64_t wakeMs = ms + 1;
    if (sleepToTheNextDueTime) {
      wakeMs = next < c.steps.size() ? c.steps[next].atMs : c.untilMs + 1;
      const std::int64_t dueUs = feed.nextDueUs();
      if (dueUs >= 0) wakeMs = std::min(wakeMs, (dueUs + 999) / 1000);
      wakeMs = std::max(wakeMs, ms + 1);
    }
    ms = wakeMs;
  }
  return run;
}

const std::string f1 = scanKey(keys::f1Scan);
const std::string f8 = scanKey(keys::f8Scan);
using Kind = FeedStep::Kind;

// At the reference rate: the first repeat 500 ms after the press, then every 91.74 ms.
const FeedStep play{0, Kind::wait, 0, "", KeyWait::twoPlayersFirst};
const FeedCase feedCases[] = {
    {"a key and a pad direction held and let go: only the one pressed last repeats",
     {play,
      {0, Kind::press, 0, "d"},
      {300, Kind::press, 2, "a"},
      {700, Kind::release, 0, "d"},  // a goes on repeating
      {900, Kind::release, 2, "a"},
      {1000, Kind::press, 7, "x"}},  // a source the feed does not have
     1600,
     {{"d", 0}, {"a", 300}, {"a", 800}, {"a", 892}},
     {}},
    {"two sources: the key pressed last on either repeats, and a release of another leaves it",
     {{0, Kind::press, 0, "a"},
      {50, Kind::press, 1, "x"},
      {100, Kind::press, 0, "w"},
      {200, Kind::release, 0, "a"},
      {300, Kind::release, 1, "x"},
      {700, Kind::release, 0, "w"}},
     1400,
     {{"a", 0}, {"x", 50}, {"w", 100}, {"w", 600}, {"w", 692}},
     {}},
    {"a player's pad feeds the game only in play and in its player's turn; its held key is pressed when the turn comes",
     {{0, Kind::wait, 0, "", KeyWait::menuLetter},
      {0, Kind::press, 2, "a"},  // at the menu: nothing
      {100, Kind::release, 2, "a"},
      {100, Kind::wait, 0, "", KeyWait::twoPlayersFirst},
      {200, Kind::press, 3, "j"},  // not player 2's turn: nothing
      {300, Kind::press, 2, "d"},
      {500, Kind::wait, 0, "", KeyWait::twoPlayersSecond},  // d stops, j is pressed now
      {1050, Kind::wait, 0, "", KeyWait::twoPlayersFirst},  // j stops, d (still down) is pressed again
      {1200, Kind::release, 2, "d"},
      {1200, Kind::release, 3, "j"},
      {1300, Kind::wait, 0, "", KeyWait::onePlayer},
      {1400, Kind::press, 3, "l"},  // no player 2 alone
      {1500, Kind::press, 2, "w"}},
     1700,
     {{"d", 300}, {"j", 500}, {"j", 1000}, {"d", 1050}, {"w", 1500}},
     {}},
    {"a key held when a prompt comes gives nothing until it is pressed again",
     {play,
      {0, Kind::press, 3, "j"},                             // player 2's pad, not its turn
      {100, Kind::wait, 0, "", KeyWait::twoPlayersSecond},  // j is pressed now, and repeats
      {1000, Kind::wait, 0, "", KeyWait::anyKey},           // the winner's prompt: j stops
      {1100, Kind::press, 0, "x"},                          // the keyboard held into the next prompt
      {1200, Kind::wait, 0, "", KeyWait::gameSpeed},        // x stops
      {2000, Kind::wait, 0, "", KeyWait::twoPlayersFirst},  // play again: neither is pressed
      {2100, Kind::release, 0, "x"},
      {2200, Kind::press, 0, "x"}},  // pressed again: it counts
     2750,
     {{"j", 100}, {"j", 600}, {"j", 692}, {"j", 784}, {"j", 876}, {"j", 967}, {"x", 1100}, {"x", 2200}, {"x", 2700}},
     {}},
    {"a pad held while F1 asks the speed types nothing there, nor when play comes back",
     {play,
      {0, Kind::press, 2, "d"},
      {300, Kind::wait, 0, "", KeyWait::gameSpeed},
      {400, Kind::press, 0, "7"},
      {450, Kind::release, 0, "7"},
      {500, Kind::wait, 0, "", KeyWait::yesNo},
      {600, Kind::wait, 0, "", KeyWait::twoPlayersFirst},
      {700, Kind::press, 2, "a"}},  // a new direction does
     900,
     {{"d", 0}, {"7", 400}, {"a", 700}},
     {}},
    {"the key that ends a pause is dropped and not held on, but F1 and F8 act",
     {{0, Kind::press, 0, "d"},
      {100, Kind::pause, 0, ""},   // lets d go: no repeat at 500
      {200, Kind::press, 1, "q"},  // ends the pause, dropped, no repeats at 700
      {250, Kind::press, 0, "w"},  // after the pause: given
      {260, Kind::release, 0, "w"},
      {300, Kind::pause, 0, ""},
      {400, Kind::press, 0, f1},  // ends the pause and acts, but does not repeat
      {500, Kind::pause, 0, ""},
      {600, Kind::stroke, 0, "x"},  // a keystroke without repeat ends it too
      {700, Kind::pause, 0, ""},
      {800, Kind::stroke, 0, f8},
      {900, Kind::press, 0, ""}},  // no key at all: nothing, not even the end of a pause
     1600,
     {{"d", 0}, {"w", 250}, {f1, 400}, {f8, 800}},
     {200, 400, 600, 800}},
};

TEST(KeyFeedTest, KeystrokesOfEverySourceByTheHeldKeyRuleAndThePause) {
  for (const FeedCase& c : feedCases) {
    for (const bool sleeping : {false, true}) {
      const FeedRun run = feed(c, sleeping);
      EXPECT_EQ(run.strokes, c.strokes) << c.name << (sleeping ? ", sleeping to the next due time" : "");
      EXPECT_EQ(run.pauseEndsMs, c.pauseEndsMs) << c.name << (sleeping ? ", sleeping to the next due time" : "");
    }
  }
}

TEST(KeyFeedTest, TheNextDueTimeIsTheRepeatingKeysAndNoneInAPause) {
  KeyFeed feed(3, KeyRepeatRate::fast);
  feed.setOwner(2, 1);
  std::vector<std::string> keys;
  EXPECT_EQ(feed.nextDueUs(), -1);
  feed.press(0, "x", 0, keys);
  EXPECT_EQ(feed.nextDueUs(), 250'000);
  feed.press(1, "a", 100'000, keys);
  EXPECT_EQ(feed.nextDueUs(), 350'000);  // a took over
  feed.due(350'000, keys);
  EXPECT_EQ(feed.nextDueUs(), 383'333);
  feed.release(1, "a");
  EXPECT_EQ(feed.nextDueUs(), -1);  // x, still down, does not repeat again
  feed.press(1, "a", 400'000, keys);
  feed.setRate(KeyRepeatRate::reference);
  EXPECT_EQ(feed.nextDueUs(), 900'000);
  // Player 1's pad outside play, then its turn: its key is due at once.
  feed.press(2, "d", 450'000, keys);
  EXPECT_EQ(feed.nextDueUs(), 900'000);
  feed.setKeyWait(KeyWait::onePlayer);
  EXPECT_EQ(feed.nextDueUs(), 0);
  feed.due(460'000, keys);
  EXPECT_EQ(feed.nextDueUs(), 960'000);
  feed.pause();
  EXPECT_EQ(feed.nextDueUs(), -1);
  EXPECT_TRUE(feed.drops("a"));
  EXPECT_FALSE(feed.drops(f8));
  feed.resume();
  EXPECT_FALSE(feed.drops("a"));
  EXPECT_EQ(feed.nextDueUs(), -1);  // everything was let go by the pause
  EXPECT_EQ(keys, (std::vector<std::string>{"x", "a", "a", "a", "d"}));
}

}  // namespace
}  // namespace qx
