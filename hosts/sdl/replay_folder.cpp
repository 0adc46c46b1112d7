// The window's replays folder and its recordings' names.
#include "hosts/sdl/replay_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "hosts/sdl/settings_paths.h"
#ifdef _WIN32
#include "platform/services/wide_name.h"
#endif

namespace qx::sdl {

namespace {

constexpr std::string_view prefix = "quorvix-";
constexpr std::string_view extension = ".qxr";
constexpr std::string_view keptSuffix = "-kept";

// The size is tested first, as the unsigned subtraction would wrap for a text shorter than its
// end.
bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// On Windows a path made from a plain string is read in the code page, while fileNames gives
// UTF-8, so the name is widened first; the plain string serves only when wideName fails.
std::filesystem::path pathOf(const std::string& name) {
#ifdef _WIN32
  std::wstring wide;
  if (wideName(name, wide)) return std::filesystem::path(wide);
#endif
  return std::filesystem::path(name);
}

}  // namespace

#ifdef _WIN32

std::string replaysFolder() {
  const std::string folder = localAppDataFolder();
  return folder.empty() ? folder : folder + "\\quorvix\\replays";
}

#else

std::string replaysFolder() {
  // $XDG_DATA_HOME when it is an absolute path (the desktop's rule), else ~/.local/share.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // An empty or relative value is passed over as if it were not set.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/quorvix/replays";
  const std::string home = homeFolder();
  if (home.empty()) return {};
  return home + "/.local/share/quorvix/replays";
}

#endif

// The zero-padded fields give the stamp a fixed 17 characters, on which recordingOlder and the
// list's whenFromName rely. tm counts years from 1900 and months from 0.
std::string replayFileName(const std::tm& local, int attempt) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string name = std::string(prefix) + stamp;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + std::string(extension);
}

bool isRecordingName(const std::string& name) {
  // Longer than both together, so the prefix and the extension cannot overlap and something stands
  // between them.
  return name.size() > prefix.size() + extension.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         endsWith(name, extension);
}

bool isKeptName(const std::string& name) {
  return isRecordingName(name) &&
         endsWith(std::string_view(name).substr(0, name.size() - extension.size()), keptSuffix);
}

std::string keptName(const std::string& name) {
  // A name already kept comes back unchanged, so marking it twice adds no second suffix.
  if (isKeptName(name) || !endsWith(name, extension)) return name;
  return name.substr(0, name.size() - extension.size()) + std::string(keptSuffix) + std::string(extension);
}

// The first 25 characters are the prefix (8) and the stamp (17). Where they are equal the shorter
// name is the earlier: as text "-2.qxr" would sort before ".qxr", since '-' comes before '.', and
// "-10" before "-2".
bool recordingOlder(const std::string& a, const std::string& b) {
  // The date and time in the name sort as text; of one second, the later attempt after.
  if (a.size() != b.size() && a.compare(0, 25, b, 0, 25) == 0) return a.size() < b.size();
  return a < b;
}

std::vector<std::string> recordingsToRemove(std::vector<std::string> names, int keep) {
  // Kept recordings go out before the count, so they use up none of the places.
  std::erase_if(names, [](const std::string& name) { return !isRecordingName(name) || isKeptName(name); });
  std::sort(names.begin(), names.end(), recordingOlder);
  const std::size_t stay = static_cast<std::size_t>(std::max(keep, 0));
  // Also guards the unsigned subtraction below. With 5 names and keep 3, the 2 at the front, the
  // oldest, are returned.
  if (names.size() <= stay) return {};
  names.resize(names.size() - stay);
  return names;
}

std::vector<std::string> fileNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code forms do not throw: a folder that cannot be opened gives no names, and a
  // failure on the way ends the list with those found so far.
  for (std::filesystem::directory_iterator it(pathOf(folder), error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error)) {
      const std::u8string name = it->path().filename().u8string();  // not the code page's
      names.emplace_back(name.begin(), name.end());
    }
  }
  return names;
}

std::vector<std::string> pruneRecordings(const std::string& folder, int keep) {
  std::error_code error;
  std::vector<std::string> removed;
  for (const std::string& name : recordingsToRemove(fileNames(folder), keep)) {
    // A file that cannot be removed is left out of the result, and the rest are still tried.
    if (std::filesystem::remove(pathOf(folder) / pathOf(name), error)) removed.push_back(name);
  }
  return removed;
}

bool renameRecording(const std::string& from, const std::string& to) {
  std::error_code error;
  std::filesystem::rename(pathOf(from), pathOf(to), error);
  return !error;
}

bool removeRecording(const std::string& path) {
  std::error_code error;
  // False as well when there was no such file.
  return std::filesystem::remove(pathOf(path), error);
}

}  // namespace qx::sdl
