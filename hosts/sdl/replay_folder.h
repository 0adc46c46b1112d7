// The window's replays on the disk: their folder, their names by date and time, the newest kept and the rest removed.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace qx::sdl {

// $XDG_DATA_HOME/quorvix/replays (else ~/.local/share/quorvix/replays; on
// Windows %LOCALAPPDATA%\quorvix\replays); empty when there is no home.
std::string replaysFolder();

// A recording's name for the local time it began: quorvix-2026-12-20-153012.qxr,
// with -2, -3, ... before the extension for the attempt after the first.
std::string replayFileName(const std::tm& local, int attempt = 1);

// Whether a file name is one of the window's recordings, and whether it is
// marked as kept for ever (quorvix-...-kept.qxr).
bool isRecordingName(const std::string& name);
bool isKeptName(const std::string& name);
// The name a recording has once it is kept.
std::string keptName(const std::string& name);

// Whether recording a began before recording b: their names sort by their
// time, and of one second the later attempt comes after.
bool recordingOlder(const std::string& a, const std::string& b);

// The names of the plain files in a folder (none when it cannot be read).
std::vector<std::string> fileNames(const std::string& folder);

// Which of these recordings' names go so that at most keep of those not kept
// for ever stay: the oldest (the names sort by their time). Kept ones, and
// names that are no recordings, never go.
std::vector<std::string> recordingsToRemove(std::vector<std::string> names, int keep);

// Removes the folder's recordings that recordingsToRemove picks; the names it removed.
std::vector<std::string> pruneRecordings(const std::string& folder, int keep);

// A file renamed over another (a claimed empty one), and a file removed.
bool renameRecording(const std::string& from, const std::string& to);
bool removeRecording(const std::string& path);

}  // namespace qx::sdl
