// The window's settings file: the table's window settings in the game's own "name = value" lines.
#include "hosts/sdl/settings.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <variant>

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
    {"scaling", &Settings::scaling},
    {"volume", &Settings::volume},
    {"mute", &Settings::mute},
    {"key_repeat", &Settings::keyRepeat},
    {"pause_when_inactive", &Settings::pauseWhenInactive},
    {"screenshot_folder", &Settings::screenshotFolder},
    {"screenshot_aspect", &Settings::screenshotAspect},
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
  std::error_code error;
  if (!std::filesystem::exists(path, error) && !error) return SettingsFile::missing;
  if (std::filesystem::is_directory(path, error)) {
    reason = "it is a folder";
    return SettingsFile::unreadable;
  }
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  std::ostringstream read;
  if (file) read << file.rdbuf();
  if (!file.is_open() || file.bad()) {
    reason = errno != 0 ? std::strerror(errno) : "a read error";
    return SettingsFile::unreadable;
  }
  text = read.str();
  if (text.size() > settingsFileCapBytes) {
    reason = "it is over " + std::to_string(settingsFileCapBytes / 1024) + " KiB";
    return SettingsFile::unreadable;
  }
  return SettingsFile::read;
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
  namespace fs = std::filesystem;
  std::string old;
  std::string reason;
  if (readFileText(path, old, reason) == SettingsFile::unreadable) {
    error = "cannot read " + path + " (" + reason + ")";
    return false;
  }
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
    file << editSettingsText(old, valuesOf(settings), heading);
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
