// The game's settings, one table for every host: each one's name, default, values and comment.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace qx {

// What a setting's value may be.
enum class SettingKind {
  onOff = 0,   // on or off (read also as yes or no, true or false, 1 or 0; in any case)
  whole = 1,   // a whole number from lowest to highest
  choice = 2,  // one of its words
  text = 3,    // any text on one line
  keys = 4,    // a player's four paddle keys (platform/services/own_keys.h)
  key = 5,     // one key: a character, or pause for the Pause key
};

// The hosts that keep a setting: the window, the page, or both.
enum class SettingHosts { window = 1, page = 2, both = 3 };

constexpr bool keptBy(SettingHosts hosts, SettingHosts host) {
  return (static_cast<int>(hosts) & static_cast<int>(host)) != 0;
}

struct Setting {
  std::string_view name;
  SettingKind kind = SettingKind::text;
  // The value as a settings file writes it.
  std::string_view defaultValue;
  // A choice's words, in the order of the host's own names for them (an
  // enumeration numbered from 0); empty after the last.
  std::array<std::string_view, 3> words{};
  // A whole number's range, and what it is ("a width from 320 to 16384").
  int lowest = 0;
  int highest = 0;
  std::string_view numberIs;
  // The lines of its comment in a settings file, each without its "# ".
  std::string_view comment;
  SettingHosts hosts = SettingHosts::both;
  // Only for online play, which a build may lack.
  bool online = false;
};

// Every setting, in the order a new settings file lists them.
inline constexpr std::array<Setting, 22> settingsTable{{
    {"fullscreen",
     SettingKind::onOff,
     "off",
     {},
     0,
     0,
     "",
     "Start in full screen: on or off (F11 or Alt+Enter switches).",
     SettingHosts::window},
    {"window_width",
     SettingKind::whole,
     "960",
     {},
     320,
     16384,
     "width",
     "The window's width in pixels, at least 320.",
     SettingHosts::window},
    {"window_height",
     SettingKind::whole,
     "720",
     {},
     240,
     16384,
     "height",
     "The window's height in pixels, at least 240.",
     SettingHosts::window},
    {"maximised",
     SettingKind::onOff,
     "off",
     {},
     0,
     0,
     "",
     "Start with the window maximised: on or off (the size above is its size\n"
     "when it is not maximised).",
     SettingHosts::window},
    {"scaling",
     SettingKind::choice,
     "sharp",
     {"sharp", "integer"},
     0,
     0,
     "",
     "How the picture is enlarged: sharp (whole factors with sharp pixels, then\n"
     "smoothed only for the last fraction to fill the 4:3 box) or integer (whole\n"
     "factors only, black bars around, no blended pixel).",
     SettingHosts::window},
    {"volume",
     SettingKind::whole,
     "100",
     {},
     0,
     100,
     "whole number",
     "The sound's volume, 0 to 100 (50 is a quarter of the amplitude).",
     SettingHosts::both},
    {"mute", SettingKind::onOff, "off", {}, 0, 0, "", "No sound: on or off (F9 switches).", SettingHosts::both},
    {"key_repeat",
     SettingKind::choice,
     "reference",
     {"reference", "fast"},
     0,
     0,
     "",
     "How a held key or controller direction repeats: reference (half a second,\n"
     "then 10.9 a second, as the reference keyboard did) or fast (a quarter of a\n"
     "second, then 30 a second).",
     SettingHosts::both},
    {"pause_when_inactive",
     SettingKind::onOff,
     "on",
     {},
     0,
     0,
     "",
     "Pause the game when the window loses the focus or is minimised: on or off.\n"
     "The next key goes on, and is dropped (F1 and F8 act).",
     SettingHosts::both},
    {"screenshot_folder",
     SettingKind::text,
     "",
     {},
     0,
     0,
     "",
     "Where F12 puts its pictures (\"~/\" is your home); empty: the desktop's\n"
     "pictures folder, else the working directory.",
     SettingHosts::window},
    {"screenshot_aspect",
     SettingKind::choice,
     "original",
     {"original", "display"},
     0,
     0,
     "",
     "F12's picture: original (the 320 x 200 screen) or display (the 4:3 picture\n"
     "you see, 1600 x 1200, each screen pixel 5 wide and 6 tall).",
     SettingHosts::window},
    {"replays_kept",
     SettingKind::whole,
     "100",
     {},
     1,
     100000,
     "number",
     "How many of the newest replays the replays folder keeps; older ones are\n"
     "removed, except those marked with F10, which are kept for ever.",
     SettingHosts::window},
    {"relay",
     SettingKind::text,
     "nats://127.0.0.1:4222",
     {},
     0,
     0,
     "",
     "The relay of online games (--host, --join): its address for windows\n"
     "(nats://HOST:4222).",
     SettingHosts::window,
     true},
    {"relay_page",
     SettingKind::text,
     "",
     {},
     0,
     0,
     "",
     "The same relay's address for pages, put in the link --host prints\n"
     "(ws://HOST:PORT or wss://...); empty: ws:// and the relay's host, port 4223.",
     SettingHosts::window,
     true},
    {"page_address",
     SettingKind::text,
     "http://localhost:8000/",
     {},
     0,
     0,
     "",
     "Where the game's page is served, for the link --host prints (a page of\n"
     "one's own: the game's package does not hold it).",
     SettingHosts::window,
     true},
    {"on_screen_controls",
     SettingKind::choice,
     "auto",
     {"auto", "on", "off"},
     0,
     0,
     "",
     "The page's on-screen pads and keys: auto (on a touch screen), on or off.",
     SettingHosts::page},
    {"keys_player1",
     SettingKind::keys,
     "a d w x",
     {},
     0,
     0,
     "",
     "Player 1's paddle keys for left, right, up and down: four different keys,\n"
     "each one character or left, right, up or down for the cursor keys. In play\n"
     "they stand for the game's keys (recordings keep the game's).",
     SettingHosts::both},
    {"keys_player2",
     SettingKind::keys,
     "j l i ,",
     {},
     0,
     0,
     "",
     "Player 2's paddle keys, as player 1's; a key both players give is player 1's.",
     SettingHosts::both},
    {"key_pause",
     SettingKind::key,
     "pause",
     {},
     0,
     0,
     "",
     "A key that pauses in play besides the Pause key: one character, or pause\n"
     "for the Pause key alone (elsewhere the character is the game's).",
     SettingHosts::both},
    {"palette",
     SettingKind::choice,
     "game",
     {"game", "distinct"},
     0,
     0,
     "",
     "The colours shown: game (black, cyan, magenta, white) or distinct (blue,\n"
     "orange and white that stay apart for every kind of colour vision).",
     SettingHosts::both},
    {"soft_flashes",
     SettingKind::choice,
     "auto",
     {"auto", "on", "off"},
     0,
     0,
     "",
     "Softer wall flashes for players who must avoid flashing: the lit line and\n"
     "the arrows' blink at half contrast, at most three a second. auto: on when\n"
     "the system asks for reduced motion (the page), on or off.",
     SettingHosts::both},
    {"title_words",
     SettingKind::onOff,
     "off",
     {},
     0,
     0,
     "",
     "The game's newest line in the window's title, for screen readers that\n"
     "read it: on or off.",
     SettingHosts::window},
}};

// The setting of that name; a name that is not in the table does not compile
// where a constant is needed, and is nullptr elsewhere.
constexpr const Setting* findSetting(std::string_view name) {
  for (const Setting& setting : settingsTable) {
    if (setting.name == name) return &setting;
  }
  return nullptr;
}

constexpr const Setting& setting(std::string_view name) {
  const Setting* found = findSetting(name);
  if (found == nullptr) throw "no such setting";
  return *found;
}

// The value a word gives the setting, as a settings file writes it (a
// switch's "yes" or "ON" is "on", a choice's "Integer" is "integer", a
// number has no leading zeros); false when the setting cannot take it.
// Words are read whatever their letters' case.
bool readSettingValue(const Setting& setting, std::string_view word, std::string& value);

// A choice's word for the host's number of it, and back (-1: not one of them).
std::string_view settingWord(const Setting& setting, int number);
int settingWordNumber(const Setting& setting, std::string_view word);

// What a value of the setting must be, for messages: "on or off", "a width
// from 320 to 16384", "sharp or integer".
std::string settingExpects(const Setting& setting);

constexpr std::size_t settingWordCount(const Setting& setting) {
  std::size_t count = 0;
  while (count < setting.words.size() && !setting.words[count].empty()) ++count;
  return count;
}

// The table's settings that host keeps, as JSON for a page's script: an array
// of {name, kind, default, words, lowest, highest, comment}. Written into out
// when it is not nullptr; the length either way. (At compile time too, so that
// a page holds only the text: settingsTableJsonText.)
constexpr std::size_t writeSettingsTableJson(SettingHosts host, char* out) {
  std::size_t length = 0;
  auto put = [&](char c) {
    if (out != nullptr) out[length] = c;
    ++length;
  };
  auto text = [&](std::string_view part) {
    for (const char c : part) put(c);
  };
  auto quoted = [&](std::string_view part) {
    put('"');
    for (const char c : part) {
      if (c == '"' || c == '\\') put('\\');
      if (c == '\n') {
        text("\\n");
      } else {
        put(c);
      }
    }
    put('"');
  };
  auto number = [&](int value) {
    if (value < 0) put('-');
    char digits[12] = {};
    int count = 0;
    unsigned left = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
      digits[count++] = static_cast<char>('0' + left % 10);
      left /= 10;
    } while (left > 0);
    while (count > 0) put(digits[--count]);
  };
  constexpr std::string_view kinds[] = {"on-off", "whole", "choice", "text", "keys", "key"};
  put('[');
  bool first = true;
  for (const Setting& setting : settingsTable) {
    if (!keptBy(setting.hosts, host)) continue;
    if (!first) put(',');
    first = false;
    text("{\"name\":");
    quoted(setting.name);
    text(",\"kind\":");
    quoted(kinds[static_cast<int>(setting.kind)]);
    text(",\"default\":");
    quoted(setting.defaultValue);
    text(",\"words\":[");
    for (std::size_t i = 0; i < settingWordCount(setting); ++i) {
      if (i > 0) put(',');
      quoted(setting.words[i]);
    }
    text("],\"lowest\":");
    number(setting.lowest);
    text(",\"highest\":");
    number(setting.highest);
    text(",\"comment\":");
    quoted(setting.comment);
    put('}');
  }
  put(']');
  return length;
}

// The JSON of host's settings as a constant, ended by a zero byte.
template <SettingHosts host>
constexpr auto settingsTableJsonText() {
  std::array<char, writeSettingsTableJson(host, nullptr) + 1> json{};
  writeSettingsTableJson(host, json.data());
  return json;
}

// The same, as a string.
std::string settingsTableJson(SettingHosts host);

}  // namespace qx
