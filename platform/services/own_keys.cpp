// A player's own paddle keys.
#include "platform/services/own_keys.h"

#include <cstddef>

#include "platform/keyboard.h"

namespace qx {

namespace {

// Turns the words of a key setting into key strings, and swaps a player's own key for the game's
// during play. Reading folds letters to lower case and hands results back only once the whole text
// is accepted. Matching folds the incoming keystroke alone, so the stored keys have to be lower
// case already. The two tables here run in step: a name's index picks its scan code.
constexpr std::array<std::string_view, 4> cursorNames = {"left", "right", "up", "down"};
constexpr std::array<int, 4> cursorScans = {keys::cursorLeftScan, keys::cursorRightScan, keys::upScan, keys::downScan};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only word is folded, so name must be in lower case: "LEFT" matches "left".
bool sameName(std::string_view word, std::string_view name) {
  if (word.size() != name.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(word[i]) != name[i]) return false;
  }
  return true;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// The key string of one word and its written form; false when it is no key.
bool readKey(std::string_view word, std::string& key, std::string& written) {
  for (std::size_t i = 0; i < cursorNames.size(); ++i) {
    if (sameName(word, cursorNames[i])) {
      key = scanKey(cursorScans[i]);
      written = cursorNames[i];
      return true;
    }
  }
  // Lets '!' to '~' through. An empty or longer word becomes 0 and fails the same test as blanks
  // and control characters.
  const auto c = word.size() == 1 ? static_cast<unsigned char>(word[0]) : 0;
  if (c <= ' ' || c >= 0x7F) return false;
  key = std::string(1, lower(word[0]));
  written = key;
  return true;
}

}  // namespace

bool readOwnKeys(std::string_view words, PaddleKeyStrings& keys, std::string& written, std::string& why) {
  PaddleKeyStrings read;
  std::string text;
  std::size_t count = 0;
  std::size_t i = 0;
  while (true) {
    while (i < words.size() && blank(words[i])) ++i;
    if (i == words.size()) break;
    std::size_t end = i;
    while (end < words.size() && !blank(words[end])) ++end;
    const std::string_view word = words.substr(i, end - i);
    i = end;
    std::string key;
    std::string name;
    if (!readKey(word, key, name)) {
      why = std::string(word) + " is no key (one character, or left, right, up or down)";
      return false;
    }
    // Must come before the store below, as read has room for four keys only.
    if (count == read.size()) {
      why = "more than four keys";
      return false;
    }
    // Letters are folded by now, so "a A w x" fails with "a is given twice".
    for (std::size_t k = 0; k < count; ++k) {
      if (read[k] == key) {
        why = name + " is given twice";
        return false;
      }
    }
    read[count++] = key;
    if (!text.empty()) text += ' ';
    text += name;
  }
  if (count < read.size()) {
    why = "fewer than four keys";
    return false;
  }
  // Reached only with four different keys, so a failed read leaves the caller's keys and written
  // untouched.
  keys = read;
  written = text;
  return true;
}

bool readPauseKey(std::string_view word, std::string& key, std::string& written) {
  while (!word.empty() && blank(word.front())) word.remove_prefix(1);
  while (!word.empty() && blank(word.back())) word.remove_suffix(1);
  if (sameName(word, "pause")) {
    key.clear();
    written = "pause";
    return true;
  }
  const auto c = word.size() == 1 ? static_cast<unsigned char>(word[0]) : 0;
  if (c <= ' ' || c >= 0x7F) return false;
  key = std::string(1, lower(word[0]));
  written = key;
  return true;
}

bool isPauseKey(const std::string& keystroke, const std::string& pauseKey, KeyWait kind) {
  // The test for an empty pauseKey, which stands for the Pause key alone, has to precede the look
  // at its first character.
  return isPlay(kind) && !pauseKey.empty() && keystroke.size() == 1 && lower(keystroke[0]) == pauseKey[0];
}

void OwnKeys::set(int player, const PaddleKeyStrings& own, const PaddleKeyStrings& game) {
  const std::size_t first = player == 2 ? 4 : 0;
  for (std::size_t move = 0; move < 4; ++move) pairs_[first + move] = {own[move], game[move]};
}

// The result refers to key itself or to a pair in this object, so it must not outlive them. A
// match is not looked up again, so two keys can trade places.
const std::string& OwnKeys::translate(const std::string& key, KeyWait kind) const {
  if (!isPlay(kind) || key.empty()) return key;
  const std::string asKey = key.size() == 1 ? std::string(1, lower(key[0])) : key;
  for (const Pair& pair : pairs_) {
    if (!pair.own.empty() && pair.own == asKey) return pair.game;
  }
  return key;
}

}  // namespace qx
