// The window's messages outside its window; on Windows also its console, message boxes and log.
#include "hosts/sdl/messages.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>  // after windows.h

#include <filesystem>
#include <system_error>

#include "platform/services/file_service.h"
#include "platform/services/wide_name.h"
#endif

namespace qx::sdl {

namespace {

constexpr const char* boxTitle = "Quorvix";

#ifdef _WIN32

// Whether a standard handle leads to a console, a file or a pipe.
bool leadsSomewhere(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

bool outputShown = false;
bool errorShown = false;
UINT consoleCodePage = 0;  // the attached console's own, given back at the end

std::string utf8Of(const wchar_t* wide) {
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return {};
  std::string text(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), bytes, nullptr, nullptr);
  text.pop_back();
  return text;
}

std::filesystem::path pathOf(const std::string& name) {
  std::wstring wide;
  return wideName(name, wide) ? std::filesystem::path(wide) : std::filesystem::path();
}

std::string logPath;
std::string logText;
bool logFailed = false;

void showBox(Uint32 kind, const std::string& text) { SDL_ShowSimpleMessageBox(kind, boxTitle, text.c_str(), nullptr); }

// The log written whole, into its folder made first (a first run may stop before the settings
// file has made it).
bool writeLog(std::string& why) {
  std::error_code ignored;
  std::filesystem::create_directories(pathOf(logPath).parent_path(), ignored);
  return replaceFileWhole(logPath, logText, why);
}

#endif

}  // namespace

void useParentConsole() {
#ifdef _WIN32
  outputShown = leadsSomewhere(STD_OUTPUT_HANDLE);
  errorShown = leadsSomewhere(STD_ERROR_HANDLE);
  if (outputShown && errorShown) return;
  // What is redirected already (a file, a pipe) stays so; the rest goes to the console.
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!outputShown) outputShown = std::freopen("CONOUT$", "w", stdout) != nullptr;
  if (!errorShown) errorShown = std::freopen("CONOUT$", "w", stderr) != nullptr;
  // The lines are UTF-8; the console's code page is given back when the program ends.
  consoleCodePage = ::GetConsoleOutputCP();
  if (consoleCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
    std::atexit([] { ::SetConsoleOutputCP(consoleCodePage); });
  }
#endif
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  if (LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(utf8Of(wide[i]));
    ::LocalFree(wide);
    if (!arguments.empty()) return arguments;
  }
#endif
  return std::vector<std::string>(argv, argv + argc);
}

std::string environmentUtf8(const char* name) {
#ifdef _WIN32
  std::wstring wide;
  if (!wideName(name, wide)) return {};
  const wchar_t* value = ::_wgetenv(wide.c_str());
  return value != nullptr ? utf8Of(value) : std::string();
#else
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
#endif
}

std::string logPathFor(const std::string& settingsPath) {
  const std::string ini = ".ini";
  if (settingsPath.size() > ini.size() &&
      settingsPath.compare(settingsPath.size() - ini.size(), ini.size(), ini) == 0) {
    return settingsPath.substr(0, settingsPath.size() - ini.size()) + ".log";
  }
  return settingsPath + ".log";
}

void keepLogBeside([[maybe_unused]] const std::string& settingsPath) {
#ifdef _WIN32
  if (settingsPath.empty()) return;
  logPath = logPathFor(settingsPath);
  std::error_code ignored;
  std::filesystem::remove(pathOf(logPath), ignored);
#endif
}

void warnLine(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
#ifdef _WIN32
  if (logPath.empty() || logFailed) return;
  // The whole log each time: a player reading it finds every line so far.
  logText += line + "\r\n";
  std::string why;
  if (!writeLog(why)) {
    logFailed = true;
    std::fprintf(stderr, "quorvix: the warnings are not kept in %s: %s\n", logPath.c_str(), why.c_str());
  }
#endif
}

void logErrorStop([[maybe_unused]] const std::string& line, [[maybe_unused]] const std::string& file) {
#ifdef _WIN32
  if (logPath.empty() || logFailed) return;
  // The file by its whole name, wherever the working directory was.
  std::string named = file;
  if (!file.empty()) {
    std::error_code failed;
    std::filesystem::path whole = std::filesystem::absolute(pathOf(file), failed);
    if (!failed) named = utf8Of(whole.make_preferred().c_str());
  }
  logText += "quorvix: the game stopped: " + line + (named.empty() ? "" : " (reading " + named + ")") + "\r\n";
  std::string why;
  if (!writeLog(why)) logFailed = true;
#endif
}

void fatal(const std::string& text) {
  warnLine("quorvix: " + text);
#ifdef _WIN32
  showBox(SDL_MESSAGEBOX_ERROR, text);
#endif
}

bool usageInBox([[maybe_unused]] bool error) {
#ifdef _WIN32
  return !(error ? errorShown : outputShown);
#else
  return false;
#endif
}

void showUsage(const std::string& text, bool error) {
#ifdef _WIN32
  if (usageInBox(error)) {
    showBox(error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION, text);
    return;
  }
#endif
  std::fputs(text.c_str(), error ? stderr : stdout);
  std::fflush(error ? stderr : stdout);
}

}  // namespace qx::sdl
