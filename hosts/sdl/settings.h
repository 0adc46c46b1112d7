// The window's settings: the table's settings as the window keeps them, its settings file read and written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/key_repeat.h"
#include "platform/settings_table.h"

namespace qx::sdl {

// How the picture is enlarged to the window's 4:3 box (numbered as the table's words).
enum class Scaling {
  sharp = 0,    // whole factors with sharp pixels, then smoothed only for the last fraction
  integer = 1,  // whole factors only: black bars around, no blended pixel
};

// What F12 writes: the 320 x 200 screen, or the 4:3 picture the player sees.
enum class ScreenshotAspect { original = 0, display = 1 };

inline constexpr int smallestWindowWidth = setting("window_width").lowest;
inline constexpr int smallestWindowHeight = setting("window_height").lowest;
inline constexpr int largestWindowSide = setting("window_width").highest;

// The window's settings (platform/settings_table.h names them, with their
// defaults and values); a new one holds the defaults.
struct Settings {
  Settings();

  bool fullscreen{};
  int windowWidth{};
  int windowHeight{};
  bool maximised{};  // the size above is the window's when it is not maximised
  Scaling scaling{};
  int volume{};  // 0 to 100
  bool mute{};
  KeyRepeatRate keyRepeat{};
  bool pauseWhenInactive{};
  std::string screenshotFolder;  // empty: the desktop's pictures folder
  ScreenshotAspect screenshotAspect{};
  int replaysKept{};

  bool operator==(const Settings&) const = default;
};

const char* scalingName(Scaling scaling);
bool parseScaling(std::string_view word, Scaling& scaling);
const char* screenshotAspectName(ScreenshotAspect aspect);

// A new settings file's whole text: every setting with a comment saying what it does.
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

// Writes the settings into the file, making its folder when missing: the
// values are changed in the file's own lines, so that its comments, lines
// the window does not know and their order stay, and a setting it lacks is
// added at its end with its comment. The file is replaced whole (a temporary
// file beside it, renamed over it). False, with the reason, when it cannot.
bool saveSettingsFile(const std::string& path, const Settings& settings, std::string& error);

}  // namespace qx::sdl
