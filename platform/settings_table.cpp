// Reading a setting's value by the table, and the table for a page's script.
#include "platform/settings_table.h"

#include <charconv>

namespace qx {

// On false, value keeps what it held, because each branch assigns only after word has been
// accepted. The spellings are compared exactly, so "ON" is refused.
bool readSettingValue(const Setting& setting, std::string_view word, std::string& value) {
  switch (setting.kind) {
    case SettingKind::onOff:
      if (word == "on" || word == "yes" || word == "true" || word == "1") {
        value = "on";
      } else if (word == "off" || word == "no" || word == "false" || word == "0") {
        value = "off";
      } else {
        return false;
      }
      return true;
    case SettingKind::whole: {
      int number = 0;
      const auto [end, problem] = std::from_chars(word.data(), word.data() + word.size(), number);
      // The whole word must be a number: "12x" stops at the x, before the end, and is refused. A
      // number too big for int comes back as a problem, so the range test cannot see a wrapped
      // value.
      if (word.empty() || problem != std::errc{} || end != word.data() + word.size() || number < setting.lowest ||
          number > setting.highest) {
        return false;
      }
      // Written back from the number, so "007" is kept as "7".
      value = std::to_string(number);
      return true;
    }
    case SettingKind::choice:
      if (settingWordNumber(setting, word) < 0) return false;
      value = word;
      return true;
    case SettingKind::text: value = word; return true;
  }
  return false;
}

std::string_view settingWord(const Setting& setting, int number) {
  if (number < 0 || static_cast<std::size_t>(number) >= settingWordCount(setting)) return setting.defaultValue;
  return setting.words[static_cast<std::size_t>(number)];
}

int settingWordNumber(const Setting& setting, std::string_view word) {
  for (std::size_t i = 0; i < settingWordCount(setting); ++i) {
    if (setting.words[i] == word) return static_cast<int>(i);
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
        // The last word is joined with "or": three words a, b, c give "a, b or c", and two give "a
        // or b".
        if (i > 0) words += i + 1 == count ? " or " : ", ";
        words += setting.words[i];
      }
      return words;
    }
    case SettingKind::text: break;
  }
  return "a line of text";
}

std::string settingsTableJson(SettingHosts host) {
  // The first call, without a buffer, gives the length that sizes the string; the second fills it.
  // Both calls must therefore produce the same text for host.
  std::string json(writeSettingsTableJson(host, nullptr), '\0');
  writeSettingsTableJson(host, json.data());
  return json;
}

}  // namespace qx
