// The settings file's one reader and writer, and the settings table's values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/services/settings_file.h"
#include "platform/services/settings_table.h"

namespace qx {
namespace {

// The lines read, each as "N name|value" or "N ?" for a line not understood.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (const SettingsLine& line : readSettingsLines(text)) {
    // A line not understood keeps its number but shows neither name nor value, so the cases can
    // tell that it was counted and reported.
    out.push_back(std::to_string(line.number) + (line.understood ? " " + line.name + "|" + line.value : " ?"));
  }
  return out;
}

TEST(SettingsFileReader, ReadsNameValueLines) {
  // A value of this length shows that a line is neither cut nor split; the line after it must
  // still be number 2.
  const std::string longValue(100'000, 'x');
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> read;
  } cases[] = {
      {"settings as the window writes them",
       "# comment\n\nfullscreen = off\nwindow_width = 960\nscaling = sharp ; inline\nvolume=100\n",
       {"3 fullscreen|off", "4 window_width|960", "5 scaling|sharp", "6 volume|100"}},
      {"blanks around names and values; a value with blanks inside",
       "  size  =  1 2  \n\tmute\t=\ton\t\n",
       {"1 size|1 2", "2 mute|on"}},
      {"a byte order mark and Windows line ends",
       "\xEF\xBB\xBFvolume = 5\r\nmute = off\r\n",
       {"1 volume|5", "2 mute|off"}},
      {"comments: whole lines, and inline ('#' or ';') only after a blank",
       "; a\n# b\n  # c\nkey = a;b\nkey2 = a ;b\nkey3 = #x\nkey4 = a#b\nvolume = 50 # half\nkey5 = x\t;y\n",
       {"4 key|a;b", "5 key2|a", "6 key3|", "7 key4|a#b", "8 volume|50", "9 key5|x"}},
      {"a comment mark right after the '=' is the value's", "folder =;x\nother =#y\n", {"1 folder|;x", "2 other|#y"}},
      {"an empty value, one that is only a comment, and '=' in a value",
       "a =\nb = ; none\nc = x=y\n",
       {"1 a|", "2 b|", "3 c|x=y"}},
      {"an indented line is a line of its own, whatever its blanks",
       "key = first\n  second\nother = 1\n\vv = 2\n\ff = 3\n\rr = 4\n\v\f\r\n",
       {"1 key|first", "2 ?", "3 other|1", "4 v|2", "5 f|3", "6 r|4"}},
      {"lines not understood: no '=', no name, a section; each named",
       "ok = 1\njust words\n = 2\n[open]\nlater = 2\n",
       {"1 ok|1", "2 ?", "3 ?", "4 ?", "5 later|2"}},
      {"a line of any length", "name = " + longValue + "\nafter = 1\n", {"1 name|" + longValue, "2 after|1"}},
      {"no line end at the end, and a lone CR", "a = 1\rb = 2", {"1 a|1\rb = 2"}},
      {"the last line without its end", "a = 1\nb = 2", {"1 a|1", "2 b|2"}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lines(c.text), c.read) << c.what;
  }
}

// Only the characters of a value change: its name, blanks and inline comment stay, and so do the
// lines of other names. A name that has no line is added at the end in the order of the values,
// after an empty line and its comment. The heading goes only into an empty text.
TEST(SettingsFileWriter, EditsTheLinesInPlaceAndAddsWhatIsMissing) {
  // The line break in the second comment checks that each of its lines gets a '#' of its own.
  const std::vector<SettingsValue> values = {{"volume", "60", "The volume."}, {"mute", "on", "No sound.\nF9."}};
  const struct {
    const char* what;
    std::string text;
    std::string written;
  } cases[] = {
      {"a new file: the heading, then each with its comment", "",
       "# Head.\n#\n# Two.\n\n# The volume.\nvolume = 60\n\n# No sound.\n# F9.\nmute = on\n"},
      {"values changed where they stand; the rest as it is",
       "# mine\nmute=off ; mine too\nother = 1\n[what]\n  volume =  100  \n",
       "# mine\nmute=on ; mine too\nother = 1\n[what]\n  volume =  60  \n"},
      {"every line of a name said twice", "volume = 1\nvolume = 2\nmute = on\n",
       "volume = 60\nvolume = 60\nmute = on\n"},
      {"a missing one added at the end, after a last line without its end", "# mine\nvolume = 1",
       "# mine\nvolume = 60\n\n# No sound.\n# F9.\nmute = on\n"},
      {"Windows line ends and a byte order mark stay, and added lines follow them", "\xEF\xBB\xBFvolume = 1\r\n# x\r\n",
       "\xEF\xBB\xBFvolume = 60\r\n# x\r\n\r\n# No sound.\r\n# F9.\r\nmute = on\r\n"},
      {"an empty value gets its blanks", "volume =\nmute = ; off\n", "volume = 60\nmute = on ; off\n"},
      {"a line not understood is not a value's", "volume\nmute = off\n",
       "volume\nmute = on\n\n# The volume.\nvolume = 60\n"},
  };
  for (const auto& c : cases) {
    // The empty line within the heading has to come out as a bare '#', so that the heading stays
    // one block of comment.
    const std::string written = editSettingsText(c.text, values, "Head.\n\nTwo.");
    EXPECT_EQ(written, c.written) << c.what;
    // What is written reads back as the values.
    std::vector<std::string> read;
    for (const SettingsLine& line : readSettingsLines(written)) {
      // Names such as other stand in some texts but not in the values, so they are left out of
      // this check.
      if (line.understood && (line.name == "volume" || line.name == "mute")) read.push_back(line.name + line.value);
    }
    // The entries are tested one by one because a name said twice is read twice: the two volume
    // lines both give volume60.
    for (const std::string& each : read) EXPECT_TRUE(each == "volume60" || each == "muteon") << c.what << each;
  }
  // A value that starts as a comment does is written right after the '=', in place and added,
  // and reads back as it was.
  for (const std::string value : {";x", "#x"}) {
    // After a blank, the ';' or '#' would open a comment and the value would be lost on reading.
    // The three names cover a value replaced before an inline comment, an empty one filled in, and
    // a line added.
    const std::string edited = editSettingsText("folder = old ; mine\nsize =\n",
                                                {{"folder", value, ""}, {"size", value, ""}, {"new", value, ""}}, "");
    EXPECT_EQ(edited, "folder =" + value + " ; mine\nsize =" + value + "\n\nnew =" + value + "\n");
    EXPECT_EQ(lines(edited), (std::vector<std::string>{"1 folder|" + value, "2 size|" + value, "4 new|" + value}));
  }
  // An empty value is written as "name = ", and read back as empty.
  const std::string empty = editSettingsText("", {{"folder", "", "Where."}}, "");
  EXPECT_EQ(empty, "\n# Where.\nfolder = \n");
  EXPECT_EQ(lines(empty), std::vector<std::string>{"3 folder|"});
}

// On/off and choice words are taken in upper or lower case and handed back in one form, so "Yes"
// gives "on" and "SHARP" gives "sharp". Numbers lose their leading zeros and must be whole and
// within the setting's range; one too large for 32 bits is refused, not wrapped. The folder comes
// back unchanged, its '~' included.
TEST(SettingsTable, ValuesByKind) {
  const struct {
    const char* name;
    const char* word;
    const char* value;  // as written, or nullptr when refused
  } cases[] = {
      {"fullscreen", "on", "on"},
      {"fullscreen", "yes", "on"},
      {"fullscreen", "0", "off"},
      {"fullscreen", "On", "on"},
      {"fullscreen", "OFF", "off"},
      {"fullscreen", "Yes", "on"},
      {"fullscreen", "onn", nullptr},
      {"fullscreen", "", nullptr},
      {"volume", "0", "0"},
      {"volume", "007", "7"},
      {"volume", "100", "100"},
      {"volume", "101", nullptr},
      {"volume", "-1", nullptr},
      {"volume", "5.0", nullptr},
      {"volume", "", nullptr},
      {"volume", "99999999999", nullptr},
      {"window_width", "319", nullptr},
      {"window_width", "320", "320"},
      {"window_height", "16385", nullptr},
      {"scaling", "integer", "integer"},
      {"scaling", "Integer", "integer"},
      {"scaling", "SHARP", "sharp"},
      {"scaling", "integers", nullptr},
      {"on_screen_controls", "off", "off"},
      {"screenshot_folder", "~/My Shots", "~/My Shots"},
  };
  for (const auto& c : cases) {
    // No case expects this word, so a reader that accepts a word without storing a value fails the
    // comparison below.
    std::string value = "left";
    const bool taken = readSettingValue(setting(c.name), c.word, value);
    EXPECT_EQ(taken, c.value != nullptr) << c.name << " = " << c.word;
    if (taken) {
      EXPECT_EQ(value, c.value) << c.name << " = " << c.word;
    }
  }
  // Every default is a value of its setting, written as it is.
  for (const Setting& spec : settingsTable) {
    std::string value;
    // A default goes through the same reader as any other word, so one kept in the table as "ON"
    // or "007" would come back changed and fail.
    EXPECT_TRUE(readSettingValue(spec, spec.defaultValue, value)) << spec.name;
    EXPECT_EQ(value, spec.defaultValue) << spec.name;
    EXPECT_FALSE(spec.comment.empty()) << spec.name;
  }
  EXPECT_EQ(settingExpects(setting("on_screen_controls")), "auto, on or off");
  EXPECT_EQ(settingExpects(setting("window_width")), "a width from 320 to 16384");
  EXPECT_EQ(settingWord(setting("key_repeat"), 1), "fast");
  // Words are numbered from 0, so reference is 0 and fast is 1; a word that is not in the list
  // gives -1.
  EXPECT_EQ(settingWordNumber(setting("key_repeat"), "fast"), 1);
  EXPECT_EQ(settingWordNumber(setting("key_repeat"), "slow"), -1);
}

// The JSON is searched as plain text, so the order of the keys and the lack of blanks between them
// are part of what is checked.
TEST(SettingsTable, ThePagesShare) {
  const std::string json = settingsTableJson(SettingHosts::page);
  EXPECT_EQ(json.front(), '[');
  EXPECT_EQ(json.back(), ']');
  for (const Setting& spec : settingsTable) {
    // The closing quote is part of the search, so a name does not match a longer one that begins
    // with it.
    const bool listed = json.find("{\"name\":\"" + std::string(spec.name) + "\"") != std::string::npos;
    EXPECT_EQ(listed, keptBy(spec.hosts, SettingHosts::page)) << spec.name;
  }
  EXPECT_NE(json.find("{\"name\":\"key_repeat\",\"kind\":\"choice\",\"default\":\"reference\","
                      "\"words\":[\"reference\",\"fast\"],\"lowest\":0,\"highest\":0,\"comment\":\"How a held key"),
            std::string::npos)
      << json;
  // The line break in the comment must appear as a backslash and an n, since JSON allows no raw
  // line break inside a string.
  EXPECT_NE(json.find("\"comment\":\"Pause the game when the window loses the focus or is minimised: on or off.\\nThe"),
            std::string::npos)
      << json;
}

}  // namespace
}  // namespace qx
