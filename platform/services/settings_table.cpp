// Reading a setting's value by the table, and the table for a page's script.
#include "platform/services/settings_table.h"

#include <charconv>
#include <initializer_list>

#include "platform/services/own_keys.h"

namespace qx {

namespace {

// Words are the same whatever their letters' case ("ON", "Integer").
bool sameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded, whatever the locale; other bytes must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool oneOf(std::string_view word, std::initializer_list<std::string_view> words) {
  for (const std::string_view each : words) {
    if (sameWord(word, each)) return true;
  }
  return false;
}

}  // namespace

// For a switch, a number or a choice, value is left untouched when the word is refused.
bool readSettingValue(const Setting& setting, std::string_view word, std::string& value) {
  switch (setting.kind) {
    case SettingKind::onOff:
      if (oneOf(word, {"on", "yes", "true", "1"})) {
        value = "on";
      } else if (oneOf(word, {"off", "no", "false", "0"})) {
        value = "off";
      } else {
        return false;
      }
      return true;
    case SettingKind::whole: {
      int number = 0;
      const auto [end, problem] = std::from_chars(word.data(), word.data() + word.size(), number);
      // from_chars stops at the first character that is no digit, so the end is checked too:
      // "12px" stops after 12 and is refused. It takes no leading blank or plus sign, and a number
      // too large for int sets problem.
      if (word.empty() || problem != std::errc{} || end != word.data() + word.size() || number < setting.lowest ||
          number > setting.highest) {
        return false;
      }
      // Written anew from the number, so "0960" becomes "960".
      value = std::to_string(number);
      return true;
    }
    case SettingKind::choice: {
      const int number = settingWordNumber(setting, word);
      if (number < 0) return false;
      // Takes the table's spelling in place of the word's own.
      value = settingWord(setting, number);
      return true;
    }
    case SettingKind::text: value = word; return true;
    case SettingKind::keys: {
      PaddleKeyStrings keys;
      std::string why;
      // Only the written form in value is wanted here; the parsed keys and the reason are dropped.
      return readOwnKeys(word, keys, value, why);
    }
    case SettingKind::key: {
      std::string key;
      return readPauseKey(word, key, value);
    }
  }
  // Each kind above returns, so only a number outside the enumeration gets here.
  return false;
}

std::string_view settingWord(const Setting& setting, int number) {
  // The sign is tested before the cast, which would turn -1 into a huge index. A number that has
  // no word, such as the -1 of settingWordNumber, gives the default.
  if (number < 0 || static_cast<std::size_t>(number) >= settingWordCount(setting)) return setting.defaultValue;
  return setting.words[static_cast<std::size_t>(number)];
}

int settingWordNumber(const Setting& setting, std::string_view word) {
  for (std::size_t i = 0; i < settingWordCount(setting); ++i) {
    if (sameWord(setting.words[i], word)) return static_cast<int>(i);
  }
  return -1;
}

std::string settingExpects(const Setting& setting) {
  switch (setting.kind) {
    case SettingKind::onOff: return "on or off";
    case SettingKind::whole:
      return "a " + std::string(setting.numberIs) + " from " + std::to_string(setting.lowest) + " to " +
             std::to_string(setting.highest);
    case SettingKind::choice: {
      const std::size_t count = settingWordCount(setting);
      std::string words;
      for (std::size_t i = 0; i < count; ++i) {
        // The last word is joined by "or", the ones before it by commas: "auto, on or off".
        if (i > 0) words += i + 1 == count ? " or " : ", ";
        words += setting.words[i];
      }
      return words;
    }
    // Leaves the switch for the return below it, which also answers for a kind outside the
    // enumeration.
    case SettingKind::text: break;
    case SettingKind::keys: return "four different keys for left, right, up and down";
    case SettingKind::key: return "one character, or pause";
  }
  return "a line of text";
}

std::string settingsTableJson(SettingHosts host) {
  // The first pass only measures and the second fills the string, so both must be given the same
  // host for the text to fit exactly.
  std::string json(writeSettingsTableJson(host, nullptr), '\0');
  writeSettingsTableJson(host, json.data());
  return json;
}

}  // namespace qx
