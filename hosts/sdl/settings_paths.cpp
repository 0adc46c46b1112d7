// The desktop's folders for the settings file and the pictures.
#include "hosts/sdl/settings_paths.h"

#include <cstdlib>
#include <string_view>
#ifdef _WIN32
#include <windows.h>

#include <shlobj.h>  // after windows.h
#endif

#include "platform/services/file_service.h"

namespace qx::sdl {

namespace {

#ifndef _WIN32
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// The most the XDG user folders file may hold: it is a few lines.
constexpr std::size_t userDirsCapBytes = 64 * 1024;

// The PICTURES line of the XDG user folders file ($XDG_CONFIG_HOME/user-dirs.dirs):
// XDG_PICTURES_DIR="$HOME/Pictures". Empty when it names none, or the home itself
// (which is how the desktop says there is no such folder), or when the file
// cannot be read (a pipe, a device, a file over the cap: never waited on).
std::string xdgPicturesFolder(const std::string& configHome, const std::string& home) {
  std::string text;
  std::string why;
  if (readWholeFile(configHome + "/user-dirs.dirs", userDirsCapBytes, text, why) != FileRead::read) return {};
  constexpr std::string_view key = "XDG_PICTURES_DIR=\"";
  std::string folder;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t lineEnd = rest.find('\n');
    std::string_view line = rest.substr(0, lineEnd);
    rest.remove_prefix(lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1);
    if (line.substr(0, key.size()) != key) continue;
    const std::size_t end = line.rfind('"');
    if (end <= key.size() - 1) continue;
    std::string value(line.substr(key.size(), end - key.size()));
    if (value.compare(0, 5, "$HOME") == 0) {
      value = home + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      continue;
    }
    folder = value;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder == home) return {};
  return folder;
}

// $XDG_CONFIG_HOME when it is an absolute path (the desktop's rule), else ~/.config.
std::string configHome() {
  const std::string xdg = environment("XDG_CONFIG_HOME");
  if (!xdg.empty() && xdg[0] == '/') return xdg;
  const std::string home = homeFolder();
  return home.empty() ? std::string() : home + "/.config";
}
#endif

}  // namespace

#ifdef _WIN32

namespace {

// A folder as Windows itself names it for this user (wherever it was moved), in UTF-8, as
// the platform's file calls take it; empty when there is none.
std::string knownFolder(REFKNOWNFOLDERID id) {
  PWSTR wide = nullptr;
  std::string folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &wide))) {
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (bytes > 1) {
      folder.resize(static_cast<std::size_t>(bytes));
      ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, folder.data(), bytes, nullptr, nullptr);
      folder.resize(static_cast<std::size_t>(bytes - 1));
    }
  }
  ::CoTaskMemFree(wide);
  return folder;
}

}  // namespace

std::string localAppDataFolder() { return knownFolder(FOLDERID_LocalAppData); }

std::string settingsFilePath() {
  const std::string appData = knownFolder(FOLDERID_RoamingAppData);
  return appData.empty() ? std::string() : appData + "\\quorvix\\quorvix.ini";
}

std::string picturesFolder() {
  const std::string pictures = knownFolder(FOLDERID_Pictures);
  if (isFolder(pictures)) return pictures;
  return ".";
}

#else

std::string settingsFilePath() {
  const std::string config = configHome();
  return config.empty() ? std::string() : config + "/quorvix/quorvix.ini";
}

std::string homeFolder() {
  const std::string home = environment("HOME");
  return !home.empty() && home[0] == '/' ? home : std::string();
}

std::string picturesFolder() {
  const std::string home = homeFolder();
  if (home.empty()) return ".";
  const std::string config = configHome();
  std::string folder = config.empty() ? std::string() : xdgPicturesFolder(config, home);
  if (folder.empty()) folder = home + "/Pictures";
  if (isFolder(folder)) return folder;
  // The desktop's folder is made, as the desktop would make it.
  std::string error;
  return createFolders(folder, error) ? folder : ".";
}

#endif

std::string expandHome(const std::string& folder) {
#ifdef _WIN32
  const std::string home = knownFolder(FOLDERID_Profile);
#else
  const std::string home = homeFolder();
#endif
  if (home.empty() || folder.empty() || folder[0] != '~') return folder;
  if (folder.size() == 1 || folder[1] == '/' || folder[1] == '\\') return home + folder.substr(1);
  return folder;
}

}  // namespace qx::sdl
