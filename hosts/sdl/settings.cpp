// The settings file: INI text written with comments, read back with inih.
#include "hosts/sdl/settings.h"

#include <ini.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace qx::sdl {

namespace {

const char* onOff(bool on) { return on ? "on" : "off"; }

bool parseOnOff(std::string_view word, bool& value) {
  if (word == "on" || word == "yes" || word == "true" || word == "1") {
    value = true;
  } else if (word == "off" || word == "no" || word == "false" || word == "0") {
    value = false;
  } else {
    return false;
  }
  return true;
}

bool parseWhole(std::string_view word, int lowest, int highest, int& value) {
  int number = 0;
  const auto [end, problem] = std::from_chars(word.data(), word.data() + word.size(), number);
  if (problem != std::errc{} || end != word.data() + word.size() || number < lowest || number > highest) return false;
  value = number;
  return true;
}

// One line after the other for inih, each whole (a line longer than inih's
// buffer is cut, and said so), with its leading blanks taken off so that no
// line continues the one before it.
struct LineReader {
  std::string_view text;
  int line = 0;
  bool cut = false;
};

char* nextLine(char* buffer, int size, void* stream) {
  auto& reader = *static_cast<LineReader*>(stream);
  if (reader.text.empty() || size < 2) return nullptr;
  ++reader.line;
  const std::size_t end = reader.text.find('\n');
  std::string_view line = reader.text.substr(0, end);
  reader.text.remove_prefix(end == std::string_view::npos ? reader.text.size() : end + 1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  const auto room = static_cast<std::size_t>(size - 2);
  reader.cut = line.size() > room;
  if (reader.cut) line = line.substr(0, room);
  std::memcpy(buffer, line.data(), line.size());
  buffer[line.size()] = '\n';
  buffer[line.size() + 1] = '\0';
  return buffer;
}

struct Reading {
  LineReader reader;
  const std::string* fileName = nullptr;
  Settings* settings = nullptr;
  std::vector<std::string> messages;

  void report(const std::string& what) {
    messages.push_back("quorvix: " + *fileName + " line " + std::to_string(reader.line) + ": " + what);
  }
};

int takeSetting(void* user, const char*, const char* nameText, const char* valueText) {
  auto& reading = *static_cast<Reading*>(user);
  Settings& s = *reading.settings;
  const std::string name = nameText;
  const std::string value = valueText;
  const Settings defaults;
  auto bad = [&](const std::string& expected, const std::string& standing) {
    reading.report(name + " = \"" + value + "\" is not " + expected + "; using " + standing);
  };
  if (reading.reader.cut) {
    reading.report("the line is too long; it is left out");
    return 1;
  }
  if (name == "fullscreen") {
    if (!parseOnOff(value, s.fullscreen)) bad("on or off", onOff(s.fullscreen));
  } else if (name == "window_width") {
    if (!parseWhole(value, smallestWindowWidth, largestWindowSide, s.windowWidth)) {
      bad("a width from 320 to 16384", std::to_string(s.windowWidth));
    }
  } else if (name == "window_height") {
    if (!parseWhole(value, smallestWindowHeight, largestWindowSide, s.windowHeight)) {
      bad("a height from 240 to 16384", std::to_string(s.windowHeight));
    }
  } else if (name == "scaling") {
    if (!parseScaling(value, s.scaling)) bad("sharp or integer", scalingName(s.scaling));
  } else if (name == "volume") {
    if (!parseWhole(value, 0, 100, s.volume)) bad("a whole number from 0 to 100", std::to_string(s.volume));
  } else if (name == "mute") {
    if (!parseOnOff(value, s.mute)) bad("on or off", onOff(s.mute));
  } else if (name == "key_repeat") {
    if (!parseKeyRepeatRate(value, s.keyRepeat)) bad("reference or fast", keyRepeatRateName(s.keyRepeat));
  } else if (name == "pause_when_inactive") {
    if (!parseOnOff(value, s.pauseWhenInactive)) bad("on or off", onOff(s.pauseWhenInactive));
  } else if (name == "screenshot_folder") {
    s.screenshotFolder = value;
  } else if (name == "screenshot_aspect") {
    if (value == "original") {
      s.screenshotAspect = ScreenshotAspect::original;
    } else if (value == "display") {
      s.screenshotAspect = ScreenshotAspect::display;
    } else {
      bad("original or display", screenshotAspectName(s.screenshotAspect));
    }
  } else {
    reading.report("there is no setting \"" + name + "\"; the line is left out");
  }
  return 1;
}

}  // namespace

const char* scalingName(Scaling scaling) { return scaling == Scaling::integer ? "integer" : "sharp"; }

bool parseScaling(std::string_view word, Scaling& scaling) {
  if (word == "sharp") {
    scaling = Scaling::sharp;
  } else if (word == "integer") {
    scaling = Scaling::integer;
  } else {
    return false;
  }
  return true;
}

const char* screenshotAspectName(ScreenshotAspect aspect) {
  return aspect == ScreenshotAspect::display ? "display" : "original";
}

std::string settingsText(const Settings& s) {
  std::ostringstream text;
  text << "# Quorvix's window settings. The game keeps this file up to date when you\n"
          "# change something in the window (full screen, the window's size, the sound).\n"
          "# A value it cannot use is reported when the game starts, and its default used.\n"
          "\n"
          "# Start in full screen: on or off (F11 or Alt+Enter switches).\n"
          "fullscreen = "
       << onOff(s.fullscreen)
       << "\n"
          "\n"
          "# The window's size in pixels, at least 320 x 240.\n"
          "window_width = "
       << s.windowWidth << "\nwindow_height = " << s.windowHeight
       << "\n"
          "\n"
          "# How the picture is enlarged: sharp (whole factors with sharp pixels, then\n"
          "# smoothed only for the last fraction to fill the 4:3 box) or integer (whole\n"
          "# factors only, black bars around, no blended pixel).\n"
          "scaling = "
       << scalingName(s.scaling)
       << "\n"
          "\n"
          "# The sound's volume, 0 to 100, and whether it is off (F9 switches).\n"
          "volume = "
       << s.volume << "\nmute = " << onOff(s.mute)
       << "\n"
          "\n"
          "# How a held key or controller direction repeats: reference (half a second,\n"
          "# then 10.9 a second, as the reference keyboard did) or fast (a quarter of a\n"
          "# second, then 30 a second).\n"
          "key_repeat = "
       << keyRepeatRateName(s.keyRepeat)
       << "\n"
          "\n"
          "# Pause the game when the window loses the focus or is minimised: on or off.\n"
          "# The next key goes on, and is dropped (F1 and F8 act).\n"
          "pause_when_inactive = "
       << onOff(s.pauseWhenInactive)
       << "\n"
          "\n"
          "# Where F12 puts its pictures (\"~/\" is your home); empty: the desktop's\n"
          "# pictures folder, else the working directory.\n"
          "screenshot_folder = "
       << s.screenshotFolder
       << "\n"
          "\n"
          "# F12's picture: original (the 320 x 200 screen) or display (the 4:3 picture\n"
          "# you see, 1600 x 1200, each screen pixel 5 wide and 6 tall).\n"
          "screenshot_aspect = "
       << screenshotAspectName(s.screenshotAspect) << "\n";
  return text.str();
}

std::vector<std::string> readSettings(std::string_view text, const std::string& fileName, Settings& settings) {
  Reading reading;
  reading.reader.text = text;
  reading.fileName = &fileName;
  reading.settings = &settings;
  const int firstBad = ini_parse_stream(&nextLine, &reading.reader, &takeSetting, &reading);
  if (firstBad > 0) {
    // inih names only the first line that is not "name = value" (or a
    // section or a comment).
    reading.messages.push_back("quorvix: " + fileName + " line " + std::to_string(firstBad) +
                               ": not \"name = value\"; the line is left out");
  }
  return reading.messages;
}

SettingsFile loadSettingsFile(const std::string& path, Settings& settings, std::vector<std::string>& messages) {
  std::error_code error;
  if (!std::filesystem::exists(path, error) && !error) return SettingsFile::missing;
  if (std::filesystem::is_directory(path, error)) {
    messages.push_back("quorvix: cannot read " + path + " (it is a folder); using the defaults");
    return SettingsFile::unreadable;
  }
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  if (!file.is_open() || file.bad()) {
    const std::string reason = errno != 0 ? std::strerror(errno) : "a read error";
    messages.push_back("quorvix: cannot read " + path + " (" + reason + "); using the defaults");
    return SettingsFile::unreadable;
  }
  for (std::string& message : readSettings(text.str(), path, settings)) messages.push_back(std::move(message));
  return SettingsFile::read;
}

bool saveSettingsFile(const std::string& path, const Settings& settings, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code code;
  const fs::path target(path);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), code);
  std::random_device random;
  const fs::path temporary = fs::path(path + ".new-" + std::to_string(random() % 1'000'000));
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) {
      error = "cannot write " + temporary.string() + " (" + std::strerror(errno) + ")";
      return false;
    }
    file << settingsText(settings);
    file.flush();
    file.close();
    if (file.fail()) {
      error = "cannot write " + temporary.string();
      fs::remove(temporary, code);
      return false;
    }
  }
  fs::rename(temporary, target, code);
  if (code) {
    error = "cannot replace " + path + " (" + code.message() + ")";
    fs::remove(temporary, code);
    return false;
  }
  return true;
}

}  // namespace qx::sdl
