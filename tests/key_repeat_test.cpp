// The held-key rule: when a held key repeats, at both rates.
#include "platform/key_repeat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qx {
namespace {

struct Stroke {
  std::string key;
  std::int64_t atMs = 0;
  bool operator==(const Stroke&) const = default;
};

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

}  // namespace
}  // namespace qx
