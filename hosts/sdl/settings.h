// The window's settings: what they are, their defaults, the settings file's text and reading it back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/key_repeat.h"

namespace qx::sdl {

// How the picture is enlarged to the window's 4:3 box.
enum class Scaling {
  sharp = 0,    // whole factors with sharp pixels, then smoothed only for the last fraction
  integer = 1,  // whole factors only: black bars around, no blended pixel
};

// What F12 writes: the 320 x 200 screen, or the 4:3 picture the player sees.
enum class ScreenshotAspect { original = 0, display = 1 };

inline constexpr int smallestWindowWidth = 320;
inline constexpr int smallestWindowHeight = 240;
inline constexpr int largestWindowSide = 16384;

struct Settings {
  bool fullscreen = false;
  int windowWidth = 960;
  int windowHeight = 720;
  Scaling scaling = Scaling::sharp;
  int volume = 100;  // 0 to 100
  bool mute = false;
  KeyRepeatRate keyRepeat = KeyRepeatRate::reference;
  bool pauseWhenInactive = true;
  std::string screenshotFolder;  // empty: the desktop's pictures folder
  ScreenshotAspect screenshotAspect = ScreenshotAspect::original;

  bool operator==(const Settings&) const = default;
};

const char* scalingName(Scaling scaling);
bool parseScaling(std::string_view word, Scaling& scaling);
const char* screenshotAspectName(ScreenshotAspect aspect);

// The settings file's whole text: every setting with a comment saying what it does.
std::string settingsText(const Settings& settings);

// Reads the text of a settings file over settings: each value it sets well
// replaces the one there. Every line that cannot be used (a bad value, an
// unknown name, a line that is no "name = value") adds one message, naming
// fileName and the line, and leaves that setting as it was.
std::vector<std::string> readSettings(std::string_view text, const std::string& fileName, Settings& settings);

enum class SettingsFile { read = 0, missing = 1, unreadable = 2 };

// Reads the file at path over settings, adding its messages (and, when it
// exists but cannot be read, why) to messages.
SettingsFile loadSettingsFile(const std::string& path, Settings& settings, std::vector<std::string>& messages);

// Writes the settings file whole (a temporary file beside it, renamed over
// it), making its folder when missing. False, with the reason, when it cannot.
bool saveSettingsFile(const std::string& path, const Settings& settings, std::string& error);

}  // namespace qx::sdl
