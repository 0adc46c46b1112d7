// The window's replays: their folder, their names, the newest kept, F10's mark, no file before play; the speeds and
// keys of one watched.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/sdl/replay_folder.h"
#include "hosts/sdl/replay_recording.h"
#include "tests/support/full_file_system.h"
#include "tests/support/temp_folder.h"

namespace qx::sdl {
namespace {

namespace fs = std::filesystem;

// A folder of its own, removed afterwards.
using Folder = test::TempFolder;

// Sorted because a directory iterator gives its entries in no set order, and the tests compare the
// result with whole lists written in sorted order.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A file that cannot be opened gives an empty string, just as an empty file does, so a test that
// must tell the two apart has to check the names too.
std::string textOf(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Takes the date as people write it: std::tm counts years from 1900 and months from 0, so 2026 and
// 12 are stored as 126 and 11. The fields not set here, such as the weekday, stay zero.
std::tm moment(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  return local;
}

// The environment belongs to the whole process, so both variables are put back at the end. The
// checks between are EXPECT, not ASSERT: one that fails does not return early and skip that.
TEST(ReplayFiles, FolderFollowsTheDesktopsDataHome) {
  const char* home = std::getenv("HOME");
  // Copied at once, since the pointer from getenv may no longer hold the old value after setenv.
  // Further down, xdg is only compared with null, to tell an unset variable from an empty one.
  const std::string savedHome = home != nullptr ? home : "";
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const std::string savedXdg = xdg != nullptr ? xdg : "";
  setenv("HOME", "/home/player", 1);
  setenv("XDG_DATA_HOME", "/data/player", 1);
  EXPECT_EQ(replaysFolder(), "/data/player/quorvix/replays");
  setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: not the desktop's
  EXPECT_EQ(replaysFolder(), "/home/player/.local/share/quorvix/replays");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(replaysFolder(), "/home/player/.local/share/quorvix/replays");
  unsetenv("HOME");
  EXPECT_EQ(replaysFolder(), "");
  setenv("HOME", savedHome.c_str(), 1);
  if (xdg != nullptr) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
}

TEST(ReplayFiles, NamesByDateAndTime) {
  EXPECT_EQ(replayFileName(moment(2026, 12, 20, 15, 30, 12)), "quorvix-2026-12-20-153012.qxr");
  // The second argument is the number for a name already taken and goes last, after the time;
  // one-digit months, days and hours are padded to two.
  EXPECT_EQ(replayFileName(moment(2027, 1, 2, 3, 4, 5), 2), "quorvix-2027-01-02-030405-2.qxr");
  struct Case {
    std::string name;
    bool recording;
    bool kept;
  };
  // The last two have the right beginning but do not count: one goes on after the extension, the
  // other has no date and time.
  for (const Case& c :
       {Case{"quorvix-2026-12-20-153012.qxr", true, false}, Case{"quorvix-2026-12-20-153012-kept.qxr", true, true},
        Case{"quorvix-2026-12-20-153012-2-kept.qxr", true, true}, Case{"game.qxr", false, false},
        Case{"quorvix-2026-12-20-153012.qxr.txt", false, false}, Case{"quorvix-.qxr", false, false}}) {
    EXPECT_EQ(isRecordingName(c.name), c.recording) << c.name;
    EXPECT_EQ(isKeptName(c.name), c.kept) << c.name;
  }
  EXPECT_EQ(keptName("quorvix-2026-12-20-153012.qxr"), "quorvix-2026-12-20-153012-kept.qxr");
  // A name already marked comes back unchanged, not marked twice.
  EXPECT_EQ(keptName("quorvix-2026-12-20-153012-kept.qxr"), "quorvix-2026-12-20-153012-kept.qxr");
}

TEST(ReplayFiles, TheOldestGoFirstAndKeptOnesNever) {
  const std::vector<std::string> names = {
      "quorvix-2026-12-20-153012-2.qxr", "quorvix-2025-01-01-000000-kept.qxr", "notes.txt",
      "quorvix-2026-12-20-153012.qxr",   "quorvix-2026-12-20-153012-10.qxr",   "quorvix-2026-11-30-235959.qxr",
  };
  EXPECT_EQ(recordingsToRemove(names, 10), std::vector<std::string>{});
  // Of the six names only four count: the kept one and notes.txt are neither counted nor removed,
  // so a limit of 4 removes nothing.
  EXPECT_EQ(recordingsToRemove(names, 4), std::vector<std::string>{});
  EXPECT_EQ(recordingsToRemove(names, 2),
            (std::vector<std::string>{"quorvix-2026-11-30-235959.qxr", "quorvix-2026-12-20-153012.qxr"}));
  // Within one second the numbers order the files as numbers: no number, then 2, then 10, so the
  // 10 is the newest and stays. Plain text order would put "-10" before "-2", and both before the
  // name without a number.
  EXPECT_EQ(recordingsToRemove(names, 1),
            (std::vector<std::string>{"quorvix-2026-11-30-235959.qxr", "quorvix-2026-12-20-153012.qxr",
                                      "quorvix-2026-12-20-153012-2.qxr"}));
}

TEST(ReplayFiles, NoFileBeforePlayThenTheHeldLinesAndTheNewestKept) {
  Folder folder;
  const std::string replays = folder.path() + "/replays";
  {
    // A recording that is written to, flushed and closed but never started; the block ends its
    // life too before the folder is looked for.
    WindowRecording never(replays, 2);
    never.writeLine("quorvix replay 1\n");
    never.flush();
    never.close();
  }
  EXPECT_FALSE(fs::exists(replays));

  fs::create_directories(replays);
  for (const char* old :
       {"quorvix-2026-12-20-100000.qxr", "quorvix-2026-12-20-110000.qxr", "quorvix-2026-12-19-100000-kept.qxr"}) {
    std::ofstream(replays + "/" + old) << "old\n";
  }
  // A file of the same second is there already: the next free name, never over it.
  std::ofstream(replays + "/quorvix-2026-12-20-153012.qxr") << "taken\n";
  WindowRecording recording(replays, 2);
  recording.writeLine("quorvix replay 1\n");
  std::string error;
  // The line written before this call was only held; starting picks the name, makes the file and
  // puts the held line first in it.
  ASSERT_TRUE(recording.start(moment(2026, 12, 20, 15, 30, 12), error)) << error;
  recording.writeLine("key 1 b\n");
  recording.flush();
  EXPECT_EQ(recording.path(), replays + "/quorvix-2026-12-20-153012-2.qxr");
  EXPECT_EQ(textOf(recording.path()), "quorvix replay 1\nkey 1 b\n");
  EXPECT_EQ(textOf(replays + "/quorvix-2026-12-20-153012.qxr"), "taken\n");
  // The limit of 2 counts the new recording itself: of four unmarked files the two of 15:30:12
  // stay and those of 10:00 and 11:00 go. The marked one is older than them all and stays outside
  // the count.
  EXPECT_EQ(namesIn(replays),
            (std::vector<std::string>{"quorvix-2026-12-19-100000-kept.qxr", "quorvix-2026-12-20-153012-2.qxr",
                                      "quorvix-2026-12-20-153012.qxr"}));

  // F10: kept for ever under its new name, and the lines go on into it.
  ASSERT_TRUE(recording.keep(error)) << error;
  recording.writeLine("end 5 program 0 0123456789abcdef\n");
  recording.close();
  EXPECT_EQ(recording.path(), replays + "/quorvix-2026-12-20-153012-2-kept.qxr");
  EXPECT_EQ(textOf(recording.path()), "quorvix replay 1\nkey 1 b\nend 5 program 0 0123456789abcdef\n");
  EXPECT_FALSE(fs::exists(replays + "/quorvix-2026-12-20-153012-2.qxr"));
  // Even a limit of 0 spares marked files, so the recording just marked stays and only the other
  // file of its second is removed and named in the result.
  EXPECT_EQ(pruneRecordings(replays, 0), std::vector<std::string>{"quorvix-2026-12-20-153012.qxr"});
  EXPECT_EQ(namesIn(replays),
            (std::vector<std::string>{"quorvix-2026-12-19-100000-kept.qxr", "quorvix-2026-12-20-153012-2-kept.qxr"}));
}

// A full disk: the first write that fails is told once, with the notice for the picture; a file
// that holds nothing is removed, one that holds the game so far stays.
TEST(ReplayFiles, AFullDiskIsToldOnceAndLeavesNoEmptyFile) {
  // The disk is full either before the file is started or only once the held line is in it.
  for (const bool fullAtPlay : {true, false}) {
    Folder folder;
    // Declared after folder, so it is destroyed before the folder it lies in.
    const test::FullFileSystem disk(folder.path("disk"));
    if (!disk.mounted()) GTEST_SKIP() << test::FullFileSystem::whyNot();
    const std::string replays = folder.path("disk/replays");
    fs::create_directories(replays);
    if (fullAtPlay) disk.fill();
    std::vector<std::string> notices;
    std::string logged;
    WindowRecording recording(replays, 2);
    // The callback holds references to notices and logged, which are declared before the recording
    // and so outlive it. Notices are collected in a list so that a second one would show.
    recording.whenFailing([&](const std::string& notice, const std::string& error) {
      notices.push_back(notice);
      logged = error;
    });
    recording.writeLine("quorvix replay 1\n");
    std::string error;
    const bool started = recording.start(moment(2026, 12, 20, 15, 30, 12), error);
    EXPECT_EQ(started, !fullAtPlay) << error;
    if (!fullAtPlay) disk.fill();
    // More than the page the file has: the disk must give it another.
    recording.writeLine(std::string(3 * 4096, 'k') + "\n");
    // The flush, the next line and the close all come after the disk has run full, and none of
    // them may add another notice.
    recording.flush();
    recording.writeLine("end 5 program 0 0123456789abcdef\n");
    recording.close();
    EXPECT_EQ(notices, std::vector<std::string>{"This game is not being recorded: disk full"}) << fullAtPlay;
    EXPECT_NE(logged.find(std::strerror(ENOSPC)), std::string::npos) << logged;
    EXPECT_TRUE(recording.failed());
    if (fullAtPlay) {
      EXPECT_EQ(namesIn(replays), std::vector<std::string>{});
    } else {
      ASSERT_EQ(namesIn(replays), std::vector<std::string>{"quorvix-2026-12-20-153012.qxr"});
      // The game up to the full disk (the reader takes a file cut in a line up to the line before).
      EXPECT_EQ(textOf(replays + "/quorvix-2026-12-20-153012.qxr").rfind("quorvix replay 1\n", 0), 0u);
    }
  }
}

}  // namespace
}  // namespace qx::sdl
