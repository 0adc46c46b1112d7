// Where the window keeps its settings file and puts its pictures, as the desktop has them.
#pragma once

#include <string>

namespace qx::sdl {

// The settings file: $XDG_CONFIG_HOME/quorvix/quorvix.ini, else
// ~/.config/quorvix/quorvix.ini (on Windows %APPDATA%\quorvix\quorvix.ini);
// empty when there is no home to keep it in.
std::string settingsFilePath();

// The desktop's pictures folder: the XDG user folder PICTURES, else
// ~/Pictures, made when it is not there yet (on Windows the user's Pictures);
// the working directory "." only without a home, or when it cannot be made.
std::string picturesFolder();

#ifndef _WIN32
// $HOME when it is an absolute path (a relative one is no home, as the
// desktop's rules say); empty otherwise.
std::string homeFolder();
#endif

#ifdef _WIN32
// The user's local application data folder (%LOCALAPPDATA%) in UTF-8; empty when there is none.
std::string localAppDataFolder();
#endif

// A folder as a player writes it in the settings file: "~/..." is in the home.
std::string expandHome(const std::string& folder);

}  // namespace qx::sdl
