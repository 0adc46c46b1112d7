// A player's own paddle keys: read from their words, and turned into the game's keys in play.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/key_wait.h"

namespace qx {

// A player's four keys, for left, right, up and down, as key strings.
using PaddleKeyStrings = std::array<std::string, 4>;

// Reads "a d w x": four words, each one character (a letter stands for
// both its cases) or left, right, up or down for the cursor keys, no key
// twice. The words as a settings file writes them go to written (letters in
// lower case, one blank between). False, with why ("j is given twice"), when
// they are not four different keys.
bool readOwnKeys(std::string_view words, PaddleKeyStrings& keys, std::string& written, std::string& why);

// Reads the pause key's word: one character (a letter stands for both its
// cases), or pause for the Pause key alone; key is "" for that. False when it
// is neither.
bool readPauseKey(std::string_view word, std::string& key, std::string& written);

// Whether keystroke is the pause key (as readPauseKey gives it) in play; the
// Pause key itself always pauses, and outside play the key is the game's.
bool isPauseKey(const std::string& keystroke, const std::string& pauseKey, KeyWait kind);

// Each player's own keys, over the game's: in play, a keystroke of a
// player's own key becomes the game's key for the same move, so what the
// game is given (and a recording keeps) is always the game's keys. Keys that
// are no one's own go on as they are, outside play every key does.
class OwnKeys {
 public:
  // player (1 or 2) steers with own for the moves whose game keys are game.
  void set(int player, const PaddleKeyStrings& own, const PaddleKeyStrings& game);
  // The keystroke the game is given for key at the moment kind.
  const std::string& translate(const std::string& key, KeyWait kind) const;

 private:
  struct Pair {
    std::string own;
    std::string game;
  };
  // Player 1's four, then player 2's; a letter stands in both cases.
  std::array<Pair, 8> pairs_{};
};

}  // namespace qx
