// The window's settings file: the table's window settings in the game's own "name = value" lines.
#include "hosts/sdl/settings.h"

#include <algorithm>
#include <variant>

#include "online/relay/relay.h"
#include "platform/services/file_service.h"
#include "platform/services/own_keys.h"
#include "platform/services/quoted_text.h"
#include "platform/services/settings_file.h"

namespace qx::sdl {

namespace {

// Where a setting of the table lives in Settings.
struct Field {
  std::string_view name;
  // The type of the member pointer decides how a setting is turned into text and back: valueOf and
  // set handle bool, int and string by name, and treat every other alternative as an enum whose
  // number picks a word in the settings table.
  std::variant<bool Settings::*, int Settings::*, std::string Settings::*, Scaling Settings::*,
               KeyRepeatRate Settings::*, ScreenshotAspect Settings::*, ShownPalette Settings::*,
               SoftFlashesChoice Settings::*>
      member;
};

// Each name here must also be in the settings table, as the Settings constructor looks every one
// up there. A window setting of the table without a row here is left out by valuesOf, and
// readSettings reports its line as no setting.
const Field fields[] = {
    {"fullscreen", &Settings::fullscreen},
    {"window_width", &Settings::windowWidth},
    {"window_height", &Settings::windowHeight},
    {"maximised", &Settings::maximised},
    {"scaling", &Settings::scaling},
    {"volume", &Settings::volume},
    {"mute", &Settings::mute},
    {"key_repeat", &Settings::keyRepeat},
    {"pause_when_inactive", &Settings::pauseWhenInactive},
    {"screenshot_folder", &Settings::screenshotFolder},
    {"screenshot_aspect", &Settings::screenshotAspect},
    {"replays_kept", &Settings::replaysKept},
    {"relay", &Settings::relay},
    {"relay_page", &Settings::relayPage},
    {"page_address", &Settings::pageAddress},
    {"keys_player1", &Settings::keysPlayer1},
    {"keys_player2", &Settings::keysPlayer2},
    {"key_pause", &Settings::keyPause},
    {"palette", &Settings::palette},
    {"soft_flashes", &Settings::softFlashes},
    {"title_words", &Settings::titleWords},
};

// The relay's default is the one every side uses without a --relay.
static_assert(setting("relay").defaultValue == std::string_view(online::defaultRelayUrl));

// Null means that the window has no place for this name, even if the settings table knows it for
// another host.
const Field* fieldOf(std::string_view name) {
  for (const Field& field : fields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

// The value of a field as the settings file writes it.
std::string valueOf(const Settings& settings, const Field& field) {
  const Setting& spec = setting(field.name);
  return std::visit(
      [&](auto member) -> std::string {
        // The settings are const here, so the member comes out as a const reference; decay_t
        // strips that, or none of the type comparisons below would match.
        const auto& value = settings.*member;
        using Value = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Value, bool>) {
          return value ? "on" : "off";
        } else if constexpr (std::is_same_v<Value, int>) {
          return std::to_string(value);
        } else if constexpr (std::is_same_v<Value, std::string>) {
          return value;
        } else {
          // The enum's number is the word's number in the table, so the enumerators must keep the
          // same order as the table's words.
          return std::string(settingWord(spec, static_cast<int>(value)));
        }
      },
      field.member);
}

// Sets a field from a value that the table has read (readSettingValue).
void set(Settings& settings, const Field& field, const std::string& text) {
  // The text must have passed readSettingValue first. This function checks nothing itself:
  // std::stoi throws on text that is no number, and an unknown word's negative number would be
  // cast straight into the enum.
  const Setting& spec = setting(field.name);
  std::visit(
      [&](auto member) {
        auto& value = settings.*member;
        using Value = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Value, bool>) {
          value = text == "on";
        } else if constexpr (std::is_same_v<Value, int>) {
          value = std::stoi(text);
        } else if constexpr (std::is_same_v<Value, std::string>) {
          value = text;
        } else {
          value = static_cast<Value>(settingWordNumber(spec, text));
        }
      },
      field.member);
}

// The values of the window's settings, all of them or only those named.
std::vector<SettingsValue> valuesOf(const Settings& settings, const std::vector<std::string_view>* names = nullptr) {
  std::vector<SettingsValue> values;
  for (const Setting& spec : settingsTable) {
    if (!keptBy(spec.hosts, SettingHosts::window)) continue;
    if (names != nullptr && std::find(names->begin(), names->end(), spec.name) == names->end()) continue;
    const Field* field = fieldOf(spec.name);
    if (field != nullptr) values.push_back({spec.name, valueOf(settings, *field), spec.comment});
  }
  return values;
}

// The most messages one file gives; the rest are counted.
constexpr std::size_t mostMessages = 20;

constexpr std::string_view heading =
    "Quorvix's window settings. The game keeps this file up to date when you\n"
    "change something in the window (full screen, the window's size, the sound).\n"
    "A value it cannot use is reported when the game starts, and its default used.";

}  // namespace

// The defaults go through the same reading as a line of the file, so the table is their one
// source. The outcome of the reading is not looked at, which makes it a rule that every default is
// a value its own setting accepts.
Settings::Settings() {
  for (const Field& field : fields) {
    std::string value;
    const Setting& spec = setting(field.name);
    readSettingValue(spec, spec.defaultValue, value);
    set(*this, field, value);
  }
}

const char* scalingName(Scaling scaling) { return settingWord(setting("scaling"), static_cast<int>(scaling)).data(); }

// An unknown word gives a negative number; scaling is then left as it was.
bool parseScaling(std::string_view word, Scaling& scaling) {
  const int number = settingWordNumber(setting("scaling"), word);
  if (number < 0) return false;
  scaling = static_cast<Scaling>(number);
  return true;
}

const char* screenshotAspectName(ScreenshotAspect aspect) {
  return settingWord(setting("screenshot_aspect"), static_cast<int>(aspect)).data();
}

// Starting from an empty old text, the result holds every window setting below the heading.
std::string settingsText(const Settings& settings) { return editSettingsText("", valuesOf(settings), heading); }

// Only settings with a usable line are changed; the others keep what the caller passed in. Lines
// are applied one by one, so when a name comes twice the later usable value stays.
std::vector<std::string> readSettings(std::string_view text, const std::string& fileName, Settings& settings) {
  std::vector<std::string> messages;
  std::size_t unsaid = 0;
  for (const SettingsLine& line : readSettingsLines(text)) {
    auto report = [&](const std::string& what) {
      // With 25 unusable lines, the first 20 get a message each, the other 5 are counted in
      // unsaid, and one closing message gives that count, 21 in all.
      if (messages.size() == mostMessages) {
        ++unsaid;
        return;
      }
      messages.push_back("quorvix: " + fileName + " line " + std::to_string(line.number) + ": " + what);
    };
    if (!line.understood) {
      report("not \"name = value\"; the line is kept in the file, unused");
      continue;
    }
    const Setting* spec = findSetting(line.name);
    // A setting that the table keeps only for another host ends up null here too, and is reported
    // like an unknown name.
    const Field* field = spec != nullptr && keptBy(spec->hosts, SettingHosts::window) ? fieldOf(line.name) : nullptr;
    if (field == nullptr) {
      report("there is no setting " + quotedText(line.name, '"') + "; the line is kept in the file, unused");
      continue;
    }
    std::string value;
    if (!readSettingValue(*spec, line.value, value)) {
      // Keys say what is wrong with them: a key given twice, a word that is no key.
      std::string why;
      PaddleKeyStrings keys;
      // The keys are read a second time only to fill why; what lands in keys and value is dropped
      // by the continue below.
      if (spec->kind == SettingKind::keys) readOwnKeys(line.value, keys, value, why);
      // The value named as used is the one in settings at this moment: what the caller passed in,
      // or what an earlier line of the same file set.
      report(line.name + " = " + quotedText(line.value, '"') + " is not " + settingExpects(*spec) +
             (why.empty() ? "" : " (" + why + ")") + "; using " + valueOf(settings, *field));
      continue;
    }
    set(settings, *field, value);
  }
  if (unsaid > 0) {
    messages.push_back("quorvix: " + fileName + ": " + std::to_string(unsaid) +
                       " more lines that cannot be used are kept in the file, unused");
  }
  return messages;
}
namespace {

// A text with lines that are no "name = value" and not one line that names a
// setting is some other file (the settings' name linked to one, say).
bool isOtherFile(std::string_view text) {
  // An empty text, or one with only well-formed lines of unknown names, is still taken as a
  // settings file: at least one line that is not understood is needed to call it another file.
  bool notSettings = false;
  for (const SettingsLine& line : readSettingsLines(text)) {
    // The whole table is asked, not just the window's part, so a file holding only another host's
    // settings counts as a settings file.
    if (line.understood && findSetting(line.name) != nullptr) return false;
    notSettings = notSettings || !line.understood;
  }
  return notSettings;
}

// Why another file at the settings' name is left as it is.
std::string otherFileError(const std::string& path) {
  return path +
         " is not a settings file (no setting in it, and lines that are not \"name = value\"); it is left as it is";
}

// The file's text, or why it cannot be had.
SettingsFile readFileText(const std::string& path, std::string& text, std::string& reason) {
  // For a failed read the reason is the one readWholeFile gave; only the size limit gets its
  // wording here.
  switch (readWholeFile(path, settingsFileCapBytes, text, reason)) {
    case FileRead::read: return isOtherFile(text) ? SettingsFile::other : SettingsFile::read;
    case FileRead::missing: return SettingsFile::missing;
    case FileRead::tooLong: reason = "it is over " + std::to_string(settingsFileCapBytes / 1024) + " KiB"; break;
    case FileRead::failed: break;
  }
  return SettingsFile::unreadable;
}

}  // namespace

// Settings are touched only when the result is read. A missing file adds no message, and the
// caller decides what to do about it.
SettingsFile loadSettingsFile(const std::string& path, Settings& settings, std::vector<std::string>& messages) {
  std::string text;
  std::string reason;
  const SettingsFile found = readFileText(path, text, reason);
  if (found == SettingsFile::unreadable) {
    messages.push_back("quorvix: cannot read " + path + " (" + reason + "); using the defaults");
  }
  if (found == SettingsFile::other) messages.push_back("quorvix: " + otherFileError(path) + ", and the defaults used");
  if (found != SettingsFile::read) return found;
  for (std::string& message : readSettings(text, path, settings)) messages.push_back(std::move(message));
  return SettingsFile::read;
}

bool saveSettingsFile(const std::string& path, const Settings& settings, const std::vector<std::string_view>& names,
                      std::string& error) {
  std::string old;
  std::string reason;
  // The file is read afresh at each save, so lines edited by hand since the last one are carried
  // over. Both refusals come before anything is written, so a file that cannot be read or is not a
  // settings file is never replaced.
  const SettingsFile found = readFileText(path, old, reason);
  if (found == SettingsFile::unreadable) {
    error = "cannot read " + path + " (" + reason + "); it is left as it is";
    return false;
  }
  if (found == SettingsFile::other) {
    error = otherFileError(path);
    return false;
  }
  std::string why;
  if (!createFolders(folderOf(path), why)) {
    error = "cannot make the folder of " + path + " (" + why + ")";
    return false;
  }
  // A new file holds every setting; a file that is there changes only in the named ones' lines.
  const std::vector<SettingsValue> values =
      found == SettingsFile::missing ? valuesOf(settings) : valuesOf(settings, &names);
  if (!replaceFileWhole(path, editSettingsText(old, values, heading), why)) {
    error = "cannot write " + path + " (" + why + ")";
    return false;
  }
  return true;
}

Settings SettingsKeeper::load(std::vector<std::string>& messages) {
  if (path_.empty()) return saved_;
  const SettingsFile found = loadSettingsFile(path_, saved_, messages);
  if (found == SettingsFile::missing) {
    // No names are needed, since saveSettingsFile writes every setting when the file is missing.
    const std::string message = save({});
    if (!message.empty()) messages.push_back(message);
  }
  // Said now, once: a save does not say it again.
  if (found == SettingsFile::other) said_ = otherFileError(path_);
  return saved_;
}

// Only the named settings are copied from now into saved_, and saved_ is what gets written. A
// value that differs in now but is not named therefore stays out of the file, even when the file
// has to be made anew.
std::string SettingsKeeper::changed(const Settings& now, const std::vector<std::string_view>& names) {
  for (const std::string_view name : names) {
    const Field* field = fieldOf(name);
    if (field == nullptr) continue;
    std::string value;
    // The value takes the same path as one from the file; if the table refuses it, saved_ keeps
    // the earlier value.
    if (readSettingValue(setting(name), valueOf(now, *field), value)) set(saved_, *field, value);
  }
  return save(names);
}

// Returns a message for the player, or an empty string when there is nothing to say: the save
// worked, there is no path to save to, or the same error was already told. A successful save
// clears said_, so the same trouble coming back later is reported again.
std::string SettingsKeeper::save(const std::vector<std::string_view>& names) {
  if (path_.empty()) return {};
  std::string error;
  if (saveSettingsFile(path_, saved_, names, error)) {
    said_.clear();
    return {};
  }
  if (error == said_) return {};
  said_ = error;
  return "quorvix: the settings are not kept: " + error;
}

}  // namespace qx::sdl
