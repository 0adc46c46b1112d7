// The window's settings file: the table's window settings in the game's own "name = value" lines.
#include "hosts/sdl/settings.h"

#include <variant>

#include "platform/file_service.h"
#include "platform/settings_file.h"

namespace qx::sdl {

namespace {

// Where a setting of the table lives in Settings.
struct Field {
  std::string_view name;
  std::variant<bool Settings::*, int Settings::*, std::string Settings::*, Scaling Settings::*,
               KeyRepeatRate Settings::*, ScreenshotAspect Settings::*>
      member;
};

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
};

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
        const auto& value = settings.*member;
        using Value = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Value, bool>) {
          return value ? "on" : "off";
        } else if constexpr (std::is_same_v<Value, int>) {
          return std::to_string(value);
        } else if constexpr (std::is_same_v<Value, std::string>) {
          return value;
        } else {
          return std::string(settingWord(spec, static_cast<int>(value)));
        }
      },
      field.member);
}

// Sets a field from a value that the table has read (readSettingValue).
void set(Settings& settings, const Field& field, const std::string& text) {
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

std::vector<SettingsValue> valuesOf(const Settings& settings) {
  std::vector<SettingsValue> values;
  for (const Setting& spec : settingsTable) {
    if (!keptBy(spec.hosts, SettingHosts::window)) continue;
    const Field* field = fieldOf(spec.name);
    if (field != nullptr) values.push_back({spec.name, valueOf(settings, *field), spec.comment});
  }
  return values;
}

constexpr std::string_view heading =
    "Quorvix's window settings. The game keeps this file up to date when you\n"
    "change something in the window (full screen, the window's size, the sound).\n"
    "A value it cannot use is reported when the game starts, and its default used.";

}  // namespace

Settings::Settings() {
  for (const Field& field : fields) {
    std::string value;
    const Setting& spec = setting(field.name);
    readSettingValue(spec, spec.defaultValue, value);
    set(*this, field, value);
  }
}

const char* scalingName(Scaling scaling) { return settingWord(setting("scaling"), static_cast<int>(scaling)).data(); }

bool parseScaling(std::string_view word, Scaling& scaling) {
  const int number = settingWordNumber(setting("scaling"), word);
  if (number < 0) return false;
  scaling = static_cast<Scaling>(number);
  return true;
}

const char* screenshotAspectName(ScreenshotAspect aspect) {
  return settingWord(setting("screenshot_aspect"), static_cast<int>(aspect)).data();
}

std::string settingsText(const Settings& settings) { return editSettingsText("", valuesOf(settings), heading); }

std::vector<std::string> readSettings(std::string_view text, const std::string& fileName, Settings& settings) {
  std::vector<std::string> messages;
  for (const SettingsLine& line : readSettingsLines(text)) {
    auto report = [&](const std::string& what) {
      messages.push_back("quorvix: " + fileName + " line " + std::to_string(line.number) + ": " + what);
    };
    if (!line.understood) {
      report("not \"name = value\"; the line is left out");
      continue;
    }
    const Setting* spec = findSetting(line.name);
    const Field* field = spec != nullptr && keptBy(spec->hosts, SettingHosts::window) ? fieldOf(line.name) : nullptr;
    if (field == nullptr) {
      report("there is no setting \"" + line.name + "\"; the line is left out");
      continue;
    }
    std::string value;
    if (!readSettingValue(*spec, line.value, value)) {
      report(line.name + " = \"" + line.value + "\" is not " + settingExpects(*spec) + "; using " +
             valueOf(settings, *field));
      continue;
    }
    set(settings, *field, value);
  }
  return messages;
}
namespace {

// The file's text, or why it cannot be had.
SettingsFile readFileText(const std::string& path, std::string& text, std::string& reason) {
  switch (readWholeFile(path, settingsFileCapBytes, text, reason)) {
    case FileRead::read: return SettingsFile::read;
    case FileRead::missing: return SettingsFile::missing;
    case FileRead::tooLong: reason = "it is over " + std::to_string(settingsFileCapBytes / 1024) + " KiB"; break;
    case FileRead::failed: break;
  }
  return SettingsFile::unreadable;
}

}  // namespace

SettingsFile loadSettingsFile(const std::string& path, Settings& settings, std::vector<std::string>& messages) {
  std::string text;
  std::string reason;
  const SettingsFile found = readFileText(path, text, reason);
  if (found == SettingsFile::unreadable) {
    messages.push_back("quorvix: cannot read " + path + " (" + reason + "); using the defaults");
  }
  if (found != SettingsFile::read) return found;
  for (std::string& message : readSettings(text, path, settings)) messages.push_back(std::move(message));
  return SettingsFile::read;
}

bool saveSettingsFile(const std::string& path, const Settings& settings, std::string& error) {
  std::string old;
  std::string reason;
  if (readFileText(path, old, reason) == SettingsFile::unreadable) {
    error = "cannot read " + path + " (" + reason + ")";
    return false;
  }
  const std::size_t slash = path.find_last_of("/\\");
  std::string why;
  if (slash != std::string::npos && slash > 0 && !createFolders(path.substr(0, slash), why)) {
    error = "cannot make the folder of " + path + " (" + why + ")";
    return false;
  }
  if (!replaceFileWhole(path, editSettingsText(old, valuesOf(settings), heading), why)) {
    error = "cannot write " + path + " (" + why + ")";
    return false;
  }
  return true;
}

}  // namespace qx::sdl
