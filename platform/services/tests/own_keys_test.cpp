// A player's own keys: the words read and refused, and the key feed handing
// out the game's keys for them in play only.
#include "platform/services/own_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/services/key_feed.h"
#include "platform/services/settings_table.h"

namespace qx {
namespace {

// Follows a player's own keys from typed words to the keystrokes the game gets. Words become four
// key strings in the order left, right, up, down; OwnKeys pairs them by position with the game's
// keys, and KeyFeed applies that pairing to the keyboard's presses, repeats and single strokes.
// What the game waits for decides whether a pairing or the pause key counts.
TEST(OwnKeys, WordsAreReadAsFourDifferentKeys) {
  struct Case {
    std::string words;
    bool read;
    std::string writtenOrWhy;
  };
  // Letters are folded to lower case before they are compared, so "a A w x" fails as a repeated a.
  const std::vector<Case> cases = {
      {"a d w x", true, "a d w x"},
      {"  H\tK U  m ", true, "h k u m"},
      {"Left right UP down", true, "left right up down"},
      {"1 2 ; ,", true, "1 2 ; ,"},
      {"j l i j", false, "j is given twice"},
      {"a A w x", false, "a is given twice"},
      {"a d w", false, "fewer than four keys"},
      {"a d w x y", false, "more than four keys"},
      {"a dd w x", false, "dd is no key (one character, or left, right, up or down)"},
      {"", false, "fewer than four keys"},
  };
  for (const Case& c : cases) {
    PaddleKeyStrings keys;
    std::string written;
    std::string why;
    EXPECT_EQ(readOwnKeys(c.words, keys, written, why), c.read) << c.words;
    EXPECT_EQ(c.read ? written : why, c.writtenOrWhy) << c.words;
  }
  PaddleKeyStrings keys;
  std::string written;
  std::string why;
  ASSERT_TRUE(readOwnKeys("left K u m", keys, written, why));
  // A named key is kept as its scan string, not as its word, so it equals what a host's key press
  // carries.
  EXPECT_EQ(keys, (PaddleKeyStrings{scanKey(keys::cursorLeftScan), "k", "u", "m"}));
}

TEST(OwnKeys, TheSettingsTableReadsThemAndTheGamesKeysAreTheDefaults) {
  std::string value;
  EXPECT_TRUE(readSettingValue(setting("keys_player1"), "H K U M", value));
  EXPECT_EQ(value, "h k u m");
  EXPECT_FALSE(readSettingValue(setting("keys_player2"), "j j i ,", value));
  // Each default has to be in written form already, or reading it would give back a different
  // text.
  for (const char* name : {"keys_player1", "keys_player2"}) {
    EXPECT_TRUE(readSettingValue(setting(name), setting(name).defaultValue, value)) << name;
    EXPECT_EQ(value, setting(name).defaultValue);
  }
}

TEST(OwnKeys, ThePauseKeyPausesOnlyInPlay) {
  std::string key;
  std::string written;
  ASSERT_TRUE(readPauseKey(" P ", key, written));
  EXPECT_EQ(written, "p");
  EXPECT_TRUE(isPauseKey("P", key, KeyWait::twoPlayersSecond));
  EXPECT_TRUE(isPauseKey("p", key, KeyWait::onePlayer));
  EXPECT_FALSE(isPauseKey("p", key, KeyWait::anyKey)) << "outside play it is the game's";
  EXPECT_FALSE(isPauseKey("o", key, KeyWait::onePlayer));
  ASSERT_TRUE(readPauseKey("Pause", key, written));
  EXPECT_EQ(written, "pause");
  EXPECT_FALSE(isPauseKey("p", key, KeyWait::onePlayer)) << "the Pause key alone";
  EXPECT_FALSE(readPauseKey("pp", key, written));
  EXPECT_FALSE(readSettingValue(setting("key_pause"), "space bar", written));
}

// Player 1 swaps left and right and steers up and down with the cursor keys.
OwnKeys swapped() {
  OwnKeys own;
  // Paired by position: d gives a, a gives d, and the up and down cursor keys give w and x.
  own.set(1, {"d", "a", scanKey(keys::upScan), scanKey(keys::downScan)}, {"a", "d", "w", "x"});
  return own;
}

TEST(OwnKeys, InPlayAnOwnKeyIsTheGamesKeyOfItsMove) {
  const OwnKeys own = swapped();
  EXPECT_EQ(own.translate("d", KeyWait::onePlayer), "a");
  EXPECT_EQ(own.translate("A", KeyWait::twoPlayersFirst), "d");
  // Player 1's keys are translated in player 2's turn as well: the wait only tells play from
  // prompts.
  EXPECT_EQ(own.translate(scanKey(keys::upScan), KeyWait::twoPlayersSecond), "w");
  // No one's own key goes on as it is; outside play every key does.
  EXPECT_EQ(own.translate("w", KeyWait::onePlayer), "w");
  EXPECT_EQ(own.translate("j", KeyWait::onePlayer), "j");
  EXPECT_EQ(own.translate("d", KeyWait::yesNo), "d");
  EXPECT_EQ(own.translate(scanKey(keys::upScan), KeyWait::menuLetter), scanKey(keys::upScan));
}

TEST(OwnKeys, TheFeedHandsOutTheGamesKeysForTheKeyboardAndItsRepeats) {
  KeyFeed feed(2);
  feed.setOwner(1, 1);  // player 1's controller gives the game's keys itself
  feed.setOwnKeys(swapped());
  std::vector<std::string> keys;
  feed.press(0, "d", 0, keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"d"})) << "at no play the key is the player's";
  // Let go before play starts, so that the next press is a new one and not the repeat of a held
  // key.
  feed.release(0, "d");
  feed.setKeyWait(KeyWait::onePlayer);
  keys.clear();
  feed.press(0, "d", 0, keys);
  // At the reference rate repeats come at 500 ms and then every 91.74 ms, six within this second;
  // with the press that makes seven keys, each of which must be a.
  for (std::int64_t us = 0; us <= 1'000'000; us += 1000) feed.due(us, keys);
  ASSERT_GT(keys.size(), 2u);
  for (const std::string& key : keys) EXPECT_EQ(key, "a");
  feed.release(0, "d");
  keys.clear();
  feed.stroke("A", keys);
  feed.press(1, "d", 3'000'000, keys);
  // The first d is the keyboard's A translated; the second is the controller's d untouched, which
  // would have come out as a had it been translated too.
  EXPECT_EQ(keys, (std::vector<std::string>{"d", "d"}));
}

}  // namespace
}  // namespace qx
