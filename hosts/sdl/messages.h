// What the window has to say outside its window: warnings, what ends it, the usage.
//
// Every line goes to standard error (or, for --help and --version, standard output). A
// Windows window program has no console, so there the lines also go where the player looks:
// the parent's console when started from one, a message box for what ends the program (and
// for --help when there is no console), and a log of this run's warnings beside the settings
// file.
#pragma once

#include <string>
#include <vector>

namespace qx::sdl {

// Windows: lines to the console of the program that started this one, when there is one and
// standard output or error lead nowhere. Elsewhere nothing to do. Call first of all.
void useParentConsole();

// The program's arguments as UTF-8: on Windows read from its wide command line, whatever the
// code page; elsewhere argv as it is.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// The environment variable name in UTF-8 (on Windows read wide); empty when it is not set.
std::string environmentUtf8(const char* name);

// Windows: this run's warnings are kept in the log beside the settings file (logPathFor);
// the last run's log is removed. Elsewhere nothing to do.
void keepLogBeside(const std::string& settingsPath);

// The log of the warnings for a settings file: its name with .log for its .ini.
std::string logPathFor(const std::string& settingsPath);

// A line as standard error shows it ("quorvix: ..."), kept in the log on Windows.
void warnLine(const std::string& line);
inline void warning(const std::string& text) { warnLine("quorvix: " + text); }

// What ends the program: a warning, and on Windows a message box the player closes.
void fatal(const std::string& text);

// --help, --version (standard output) or the usage of a command line that cannot be used
// (standard error); on Windows in a message box when no console shows it.
void showUsage(const std::string& text, bool error);
// Whether showUsage puts such a text in a message box (on Windows, when no console shows it).
bool usageInBox(bool error);

// An error stop's line and the file the program was reading, kept in the log on Windows (standard
// error has the line already).
void logErrorStop(const std::string& line, const std::string& file);

}  // namespace qx::sdl
