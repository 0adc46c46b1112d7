// The window's settings: the table's settings as the window keeps them, its settings file read and written.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/services/key_repeat.h"
#include "platform/services/settings_table.h"

namespace qx::sdl {

// How the picture is enlarged to the window's 4:3 box (numbered as the table's words).
enum class Scaling {
  sharp = 0,    // whole factors with sharp pixels, then smoothed only for the last fraction
  integer = 1,  // whole factors only: black bars around, no blended pixel
};

// What F12 writes: the 320 x 200 screen, or the 4:3 picture the player sees.
enum class ScreenshotAspect { original = 0, display = 1 };

// The colours shown: the game's palette or the distinct one (platform/palette.h).
enum class ShownPalette { game = 0, distinct = 1 };

// Soft wall flashes (platform/services/shown_colours.h): auto is off in the
// window, which hears of no system's wish for reduced motion.
enum class SoftFlashesChoice { automatic = 0, on = 1, off = 2 };

inline constexpr int smallestWindowWidth = setting("window_width").lowest;
inline constexpr int smallestWindowHeight = setting("window_height").lowest;
inline constexpr int largestWindowSide = setting("window_width").highest;

// The window's settings (platform/services/settings_table.h names them, with their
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
  // Online play: the relay for windows, the same relay for pages (empty: from relay), the page's address.
  std::string relay;
  std::string relayPage;
  std::string pageAddress;
  // Each player's own paddle keys, as the table writes them ("a d w x").
  std::string keysPlayer1;
  std::string keysPlayer2;
  std::string keyPause;  // a character, or "pause" for the Pause key alone
  ShownPalette palette{};
  SoftFlashesChoice softFlashes{};
  bool titleWords{};  // the game's newest line in the title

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
// fileName and the line, and leaves that setting as it was; the file's text
// in them is quoted (platform/services/quoted_text.h), and past 20 of them one more
// message counts the rest.
std::vector<std::string> readSettings(std::string_view text, const std::string& fileName, Settings& settings);

// other: a file with no setting in it and lines that are no "name = value",
// which is not the game's settings file and is neither read nor written.
enum class SettingsFile { read = 0, missing = 1, unreadable = 2, other = 3 };

// Reads the file at path over settings, adding its messages (and, when it
// exists but cannot be read or is another file, why) to messages.
SettingsFile loadSettingsFile(const std::string& path, Settings& settings, std::vector<std::string>& messages);

// Writes the named settings into the file as they are in settings, making
// its folder when missing. The file is read again first, and only the named
// settings' lines change (their values, in place): its comments, lines the
// window does not know, values the player changed meanwhile and their order
// stay, and a named setting it lacks is added at its end with its comment.
// A file that is not there is written whole, every setting with its comment.
// The file is replaced whole (platform/services/file_service.h): through a link, the
// file it names, its permissions kept. A file that cannot be read (a pipe, a
// device, one over the cap) or is another file is left as it is. False, with the reason naming
// the file, when it cannot.
bool saveSettingsFile(const std::string& path, const Settings& settings, const std::vector<std::string_view>& names,
                      std::string& error);

// The settings file of a run: read at the start, written with the defaults
// when there is none, and kept up to date with what the player changes in the
// window: each change writes only its own settings into the file as it is
// then, so that an edit made while the game runs stays. A save that fails is
// tried again at the next change, and each reason is said once. The command
// line's choices hold for one run only: the keeper never sees them.
class SettingsKeeper {
 public:
  // An empty path: nothing is read or kept.
  explicit SettingsKeeper(std::string path) : path_(std::move(path)) {}

  // The file's settings over the defaults, with the messages of its lines.
  Settings load(std::vector<std::string>& messages);

  // These settings changed to their values in now: written into the file.
  // Returns what to say ("" when all went well, or the reason was said already).
  std::string changed(const Settings& now, const std::vector<std::string_view>& names);

 private:
  std::string save(const std::vector<std::string_view>& names);

  std::string path_;
  Settings saved_;    // the file's settings as this run knows them
  std::string said_;  // the reason of the last save that failed
};

}  // namespace qx::sdl
