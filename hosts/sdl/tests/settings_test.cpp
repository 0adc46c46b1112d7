// The window's settings file, its command line, its folders, and F12's files made by exclusive creation.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "hosts/sdl/command_line.h"
#include "hosts/sdl/online_links.h"
#include "hosts/sdl/screenshot.h"
#include "hosts/sdl/settings.h"
#include "hosts/sdl/settings_paths.h"
#include "platform/services/settings_file.h"
#include "platform/services/settings_table.h"
#include "tests/support/temp_folder.h"

namespace qx::sdl {
namespace {

namespace fs = std::filesystem;

// A folder of its own, removed afterwards.
using Folder = test::TempFolder;

std::string readAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(SettingsFile, TheWrittenTextReadsBackAsTheSameSettings) {
  Settings chosen;
  chosen.fullscreen = true;
  chosen.windowWidth = 1000;
  chosen.windowHeight = 700;
  chosen.scaling = Scaling::integer;
  chosen.volume = 35;
  chosen.mute = true;
  chosen.keyRepeat = KeyRepeatRate::fast;
  chosen.pauseWhenInactive = false;
  chosen.screenshotFolder = "/home/someone/My Pictures";
  chosen.screenshotAspect = ScreenshotAspect::display;
  for (const Settings& settings : {Settings{}, chosen}) {
    Settings read;
    read.volume = 7;  // every value is in the text, none left as it was
    const std::string text = settingsText(settings);
    EXPECT_TRUE(readSettings(text, "quorvix.ini", read).empty());
    EXPECT_EQ(read, settings) << text;
  }
  // Each setting has a comment saying what it does.
  const std::string text = settingsText(Settings{});
  for (const char* name : {"fullscreen", "window_width", "scaling", "volume", "key_repeat", "pause_when_inactive",
                           "screenshot_folder", "screenshot_aspect"}) {
    const std::size_t at = text.find(std::string("\n") + name + " = ");
    ASSERT_NE(at, std::string::npos) << name;
    const std::size_t lineAbove = text.rfind('\n', at - 1) + 1;
    EXPECT_EQ(text.compare(lineAbove, 2, "# "), 0) << "no comment right above " << name;
  }
}

TEST(SettingsFile, ValuesGoodAndBad) {
  struct Case {
    std::string text;
    Settings expected;
    // The message, or "" for none.
    std::string message;
  };
  auto with = [](auto change) {
    Settings settings;
    change(settings);
    return settings;
  };
  const Case cases[] = {
      {"fullscreen = on\n", with([](Settings& s) { s.fullscreen = true; }), ""},
      {"  fullscreen=yes ; said twice\n", with([](Settings& s) { s.fullscreen = true; }), ""},
      {"fullscreen = maybe\n", Settings{}, "line 1: fullscreen = \"maybe\" is not on or off; using off"},
      {"# size\nwindow_width = 1000\nwindow_height = 700\n", with([](Settings& s) {
         s.windowWidth = 1000;
         s.windowHeight = 700;
       }),
       ""},
      {"window_width = 319\n", Settings{},
       "line 1: window_width = \"319\" is not a width from 320 to 16384; using 960"},
      {"\n\nwindow_height = 7e2\n", Settings{}, "line 3: window_height = \"7e2\" is not a height"},
      {"scaling = integer\n", with([](Settings& s) { s.scaling = Scaling::integer; }), ""},
      {"scaling = blurry\n", Settings{}, "line 1: scaling = \"blurry\" is not sharp or integer; using sharp"},
      {"volume = 0\n", with([](Settings& s) { s.volume = 0; }), ""},
      {"volume = 101\n", Settings{}, "line 1: volume = \"101\" is not a whole number from 0 to 100; using 100"},
      {"volume = loud\nmute = on\n", with([](Settings& s) { s.mute = true; }), "line 1: volume = \"loud\""},
      {"key_repeat = fast\n", with([](Settings& s) { s.keyRepeat = KeyRepeatRate::fast; }), ""},
      {"key_repeat = slow\n", Settings{}, "line 1: key_repeat = \"slow\" is not reference or fast; using reference"},
      {"pause_when_inactive = off\n", with([](Settings& s) { s.pauseWhenInactive = false; }), ""},
      {"screenshot_folder = /tmp/shots\n", with([](Settings& s) { s.screenshotFolder = "/tmp/shots"; }), ""},
      {"screenshot_aspect = display\n", with([](Settings& s) { s.screenshotAspect = ScreenshotAspect::display; }), ""},
      {"screenshot_aspect = wide\n", Settings{}, "line 1: screenshot_aspect = \"wide\" is not original or display"},
      {"volume = 50\ncolour = green\n", with([](Settings& s) { s.volume = 50; }),
       "line 2: there is no setting \"colour\""},
      {"volume = 50\nthis is no setting\n", with([](Settings& s) { s.volume = 50; }), "line 2: not \"name = value\""},
      // A line is read whole however long it is (the file's cap aside).
      {"screenshot_folder = /" + std::string(300, 'x') + "\nvolume = 20\n", with([](Settings& s) {
         s.screenshotFolder = "/" + std::string(300, 'x');
         s.volume = 20;
       }),
       ""},
      {"\xEF\xBB\xBFmute = on\r\nvolume = 30\r\n", with([](Settings& s) {
         s.mute = true;
         s.volume = 30;
       }),
       ""},
      {"on_screen_controls = on\n", Settings{}, "line 1: there is no setting \"on_screen_controls\""},
      // Values in any case, and a '#' after a blank starts a comment.
      {"fullscreen = ON\nscaling = Integer # mine\nmute = Off\n", with([](Settings& s) {
         s.fullscreen = true;
         s.scaling = Scaling::integer;
       }),
       ""},
      // The file's own bytes are quoted: at most 80, the unprintable ones as \xHH.
      {"volume = \x1b[31mred\n", Settings{}, "volume = \"\\x1b[31mred\" is not"},
      {"volume = " + std::string(200, 'x') + "\n", Settings{}, "volume = \"" + std::string(80, 'x') + "\"... is not"},
      {"\x1b]0;x\x07 = 1\n", Settings{}, "there is no setting \"\\x1b]0;x\\x07\""},
  };
  // However many lines cannot be used, 20 are said and the rest counted.
  std::string garbage;
  for (int i = 0; i < 1000; ++i) garbage += "\x01\x02 garbage\n";
  Settings untouched;
  const std::vector<std::string> many = readSettings(garbage, "g.ini", untouched);
  ASSERT_EQ(many.size(), 21u);
  EXPECT_EQ(many[19], "quorvix: g.ini line 20: not \"name = value\"; the line is kept in the file, unused");
  EXPECT_EQ(many[20], "quorvix: g.ini: 980 more lines that cannot be used are kept in the file, unused");
  for (const Case& c : cases) {
    Settings read;
    const std::vector<std::string> messages = readSettings(c.text, "/home/p/quorvix.ini", read);
    EXPECT_EQ(read, c.expected) << c.text;
    if (c.message.empty()) {
      EXPECT_TRUE(messages.empty()) << c.text << messages.front();
    } else {
      ASSERT_EQ(messages.size(), 1u) << c.text;
      EXPECT_EQ(messages[0].rfind("quorvix: /home/p/quorvix.ini ", 0), 0u) << messages[0];
      EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
    }
  }
}

TEST(SettingsFile, MissingWrittenWholeAndUnreadable) {
  Folder folder;
  const std::string path = folder.path() + "/config/quorvix/quorvix.ini";
  Settings settings;
  std::vector<std::string> messages;
  EXPECT_EQ(loadSettingsFile(path, settings, messages), SettingsFile::missing);
  settings.volume = 40;
  std::string error;
  ASSERT_TRUE(saveSettingsFile(path, settings, {"volume"}, error)) << error;  // the folders are made, all written
  EXPECT_EQ(readAll(path), settingsText(settings));
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator{}), 1)
      << "the temporary file is left behind";
  Settings read;
  EXPECT_EQ(loadSettingsFile(path, read, messages), SettingsFile::read);
  EXPECT_EQ(read.volume, 40);
  EXPECT_TRUE(messages.empty());

  // A folder where the file should be: reported, the defaults stand.
  const std::string folderInstead = folder.path() + "/folder.ini";
  fs::create_directory(folderInstead);
  Settings untouched;
  EXPECT_EQ(loadSettingsFile(folderInstead, untouched, messages), SettingsFile::unreadable);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(folderInstead), std::string::npos);
  EXPECT_EQ(untouched, Settings{});
  // Nor can it be written over.
  EXPECT_FALSE(saveSettingsFile(folderInstead, settings, {"volume"}, error));
  EXPECT_FALSE(error.empty());

  // A file over the cap is not read, and left as it is.
  const std::string huge = folder.path() + "/huge.ini";
  const std::string hugeText = "volume = 20\n# " + std::string(settingsFileCapBytes, 'x') + "\n";
  std::ofstream(huge, std::ios::binary) << hugeText;
  messages.clear();
  EXPECT_EQ(loadSettingsFile(huge, untouched, messages), SettingsFile::unreadable);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(huge + " (it is over 64 KiB)"), std::string::npos) << messages[0];
  EXPECT_EQ(untouched, Settings{});
  EXPECT_FALSE(saveSettingsFile(huge, settings, {"volume"}, error));
  EXPECT_EQ(readAll(huge), hugeText);
}

// A file with no setting in it and lines that are no "name = value" is another file (the settings'
// name linked to one): said once, and never written into; a file with one setting among such lines
// is the game's.
TEST(SettingsFile, AnotherFileIsSaidOnceAndLeftAsItIs) {
  const struct {
    const char* text;
    bool other;
  } cases[] = {
      {"root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n", true},
      {"# a comment\nnot a setting line\nname = value\n", true},
      {"not a setting line\nmute = on\n", false},
      {"# only comments, and a name the game does not know\ncolour = red\n", false},
  };
  for (const auto& c : cases) {
    Folder folder;
    const std::string path = folder.path() + "/quorvix.ini";
    std::ofstream(path, std::ios::binary) << c.text;
    SettingsKeeper keeper(path);
    std::vector<std::string> messages;
    Settings now = keeper.load(messages);
    const auto said = std::count_if(messages.begin(), messages.end(), [&](const std::string& message) {
      return message.find(path + " is not a settings file") != std::string::npos;
    });
    EXPECT_EQ(said, c.other ? 1 : 0) << c.text;
    now.mute = !now.mute;
    const std::string first = keeper.changed(now, {"mute"});
    now.volume = 10;
    const std::string second = keeper.changed(now, {"volume"});
    EXPECT_EQ(first + second, "") << c.text;
    if (c.other) {
      EXPECT_EQ(readAll(path), c.text);
    } else {
      EXPECT_NE(readAll(path).find("mute = " + std::string(now.mute ? "on" : "off")), std::string::npos) << c.text;
    }
  }
}

TEST(SettingsFile, SavedByChangingOnlyTheChangedLines) {
  Folder folder;
  // The player's own file, kept with their dotfiles behind a link, private: a
  // comment of theirs, a name the window does not know, a line it does not
  // understand, settings in an order of their own, comments after values and
  // a bad value; no fullscreen, scaling and the rest.
  fs::create_directory(folder.path() + "/dotfiles");
  const std::string real = folder.path() + "/dotfiles/quorvix.ini";
  const std::string path = folder.path() + "/quorvix.ini";
  fs::create_symlink("dotfiles/quorvix.ini", path);
  const std::string mine =
      "# mine\n"
      "volume = 35 ; quieter\n"
      "colour = green\n"
      "what is this\n"
      "\n"
      "window_height = 700\n"
      "window_width=loud\n"
      "mute = YES # as I like it\n";
  std::ofstream(real, std::ios::binary) << mine;
  ASSERT_EQ(chmod(real.c_str(), 0600), 0);
  SettingsKeeper keeper(path);
  std::vector<std::string> messages;
  const Settings loaded = keeper.load(messages);
  EXPECT_EQ(messages.size(), 3u);  // colour, the line not understood, the bad width
  EXPECT_TRUE(loaded.mute);
  EXPECT_EQ(loaded.volume, 35);

  // The player edits the file while the game runs; then the window changes its sound, then full screen.
  const std::string edited = "# edited meanwhile\n" + mine;
  std::ofstream(real, std::ios::binary) << edited;
  Settings now = loaded;
  now.volume = 99;  // as from the command line: never written
  now.mute = false;
  EXPECT_EQ(keeper.changed(now, {"mute"}), "");
  now.fullscreen = true;
  EXPECT_EQ(keeper.changed(now, {"fullscreen"}), "");
  const std::string kept =
      "# edited meanwhile\n"
      "# mine\n"
      "volume = 35 ; quieter\n"
      "colour = green\n"
      "what is this\n"
      "\n"
      "window_height = 700\n"
      "window_width=loud\n"
      "mute = off # as I like it\n"
      "\n";
  const std::string saved = readAll(real);
  ASSERT_EQ(saved.substr(0, kept.size()), kept) << saved;
  // The setting the file lacked is added at its end, with its comment, and nothing else.
  const std::string added = saved.substr(kept.size());
  EXPECT_EQ(added.rfind("# ", 0), 0u) << added;
  EXPECT_NE(added.find("\nfullscreen = on\n"), std::string::npos) << added;
  EXPECT_EQ(added.find("scaling"), std::string::npos) << added;
  EXPECT_TRUE(fs::is_symlink(path));
  struct stat info {};
  ASSERT_EQ(stat(real.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // A save that fails is said once, and tried again at the next change.
  const std::string other = folder.path() + "/other.ini";
  ASSERT_EQ(mkfifo(other.c_str(), 0600), 0);
  SettingsKeeper blocked(other);
  messages.clear();
  EXPECT_EQ(blocked.load(messages), Settings{});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(other + " (not a plain file"), std::string::npos) << messages[0];
  now = Settings{};
  now.mute = true;
  const std::string said = blocked.changed(now, {"mute"});
  EXPECT_NE(said.find("the settings are not kept: cannot read " + other), std::string::npos) << said;
  EXPECT_EQ(blocked.changed(now, {"mute"}), "");  // said already
  struct stat pipe {};
  ASSERT_EQ(stat(other.c_str(), &pipe), 0);
  EXPECT_TRUE(S_ISFIFO(pipe.st_mode));  // left as it is
  fs::remove(other);
  EXPECT_EQ(blocked.changed(now, {"fullscreen"}), "");
  Settings read;
  messages.clear();
  ASSERT_EQ(loadSettingsFile(other, read, messages), SettingsFile::read);
  EXPECT_TRUE(read.mute);  // a new file holds every setting as the run knows them
}

// A settings folder that cannot be written: the message names the settings file and the real cause,
// never a temporary file's name.
TEST(SettingsFile, AFolderThatCannotBeWrittenIsSaidAsIs) {
  Folder folder;
  const std::string locked = folder.path() + "/locked";
  fs::create_directory(locked);
  // Root writes in any folder it may not: a file system mounted read-only stops it too.
  const bool mounted = geteuid() == 0 && ::mount("tmpfs", locked.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
  if (!mounted) {
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  }
  if (!mounted && access(locked.c_str(), W_OK) == 0) GTEST_SKIP() << "this user writes into a folder of mode 555";
  const std::string path = locked + "/quorvix.ini";
  std::string error;
  EXPECT_FALSE(saveSettingsFile(path, Settings{}, {"mute"}, error));
  EXPECT_EQ(error, "cannot write " + path + " (its folder " + locked +
                       " cannot be written: " + std::strerror(mounted ? EROFS : EACCES) + ")");
  if (mounted) ::umount(locked.c_str());
  chmod(locked.c_str(), 0755);
}

TEST(CommandLine, ChoicesForOneRunAndTheEnds) {
  // A data folder with the title file, one without it, and one that is not there.
  Folder data;
  std::ofstream(data.path() + "/qxtitle.arr") << "title";
  Folder empty;
  const std::string missing = empty.path() + "/not-there";
  struct Case {
    std::vector<const char*> arguments;
    std::optional<int> exitStatus;
    std::string said = "";  // on standard error
    bool usage = true;      // after it, when the status is 2
  };
  const std::string notACode =
      "\" (it has 16 letters and digits, like 7K2Q-XM9D-4RTB-0WZH)\n  (the host's window "
      "shows the code; quorvix --help lists the options)\n";
  const Case cases[] = {
      {{}, std::nullopt},
      {{"--fullscreen", "--scaling", "integer", "--volume", "30", "--mute"}, std::nullopt},
      {{"--window", "--config", "/tmp/q.ini", "--data-dir", data.path().c_str()}, std::nullopt},
      {{"--help"}, 0},
      {{"--version"}, 0},
      {{"--bogus"}, 2},
      {{"--volume", "101"}, 2, "\"101\" is not a whole number from 0 to 100 (decimal digits only)"},
      {{"--volume", "loud"}, 2, "\"loud\" is not a whole number"},
      {{"--volume", "50.5"}, 2, "\"50.5\" is not a whole number"},
      {{"--volume", "0x10"}, 2, "\"0x10\" is not a whole number"},
      {{"--scaling", "blurry"}, 2},
      {{"--fullscreen", "--window"}, 2},
      {{"extra"}, 2},
      {{"--data-dir", missing.c_str()}, 2, "--data-dir: no folder \"" + missing + "\""},
      {{"--host"}, std::nullopt},
      {{"--host", "--room", "7k2q xm9d 4rtb owzh", "--relay", "nats://10.0.0.2:4222"}, std::nullopt},
      {{"--join", "7K2QXM9D4RTB0WZH"}, std::nullopt},
      {{"--room", "7K2Q-XM9D-4RTB-0WZH"}, 2},
      {{"--host", "--join", "7K2Q-XM9D-4RTB-0WZH"}, 2},
      {{"--join", "7K2Q-XM9D"}, 2, "quorvix: not a room code: \"7K2Q-XM9D" + notACode, false},
      {{"--join", ""}, 2, "quorvix: not a room code: \"" + notACode, false},
      {{"--host", "--room", "7K2Q-XM9D-4RTB-0WZHX"},
       2,
       "quorvix: not a room code: \"7K2Q-XM9D-4RTB-0WZHX" + notACode,
       false},
      {{"--join", "7K2Q-XM9D-4RTB-0WZH", "--replay", "game.qxr"}, 2},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"quorvix"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data(), true);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(line.exitStatus, c.exitStatus) << argv.size();
    if (c.exitStatus == 2) {
      EXPECT_EQ(err.find("Usage: quorvix") != std::string::npos, c.usage) << err;
    }
    if (c.usage) {
      EXPECT_NE(err.find(c.said), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, c.said);
    }
    if (c.exitStatus == 0) {
      EXPECT_FALSE(out.empty());
    }
  }

  const char* full[] = {"quorvix", "--fullscreen", "--scaling", "integer", "--volume", "30", "--mute"};
  Settings file;
  file.volume = 80;
  file.windowWidth = 1000;
  const Settings run = parseCommandLine(7, full).over(file);
  EXPECT_TRUE(run.fullscreen);
  EXPECT_EQ(run.scaling, Scaling::integer);
  EXPECT_EQ(run.volume, 30);
  EXPECT_TRUE(run.mute);
  EXPECT_EQ(run.windowWidth, 1000);
  file.fullscreen = true;
  const char* window[] = {"quorvix", "--window", "--config", "/tmp/q.ini", "--data-dir", data.path().c_str()};
  const CommandLine windowed = parseCommandLine(6, window);
  EXPECT_FALSE(windowed.over(file).fullscreen);
  EXPECT_EQ(windowed.configFile, "/tmp/q.ini");
  EXPECT_EQ(windowed.dataDirectory, data.path());

  // A folder without the title file (none in the working directory either) is named, without the usage.
  const char* noTitle[] = {"quorvix", "--data-dir", empty.path().c_str()};
  testing::internal::CaptureStderr();
  EXPECT_EQ(parseCommandLine(3, noTitle).exitStatus, 2);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("the folder \"" + empty.path() + "\" holds no qxtitle.arr"), std::string::npos) << said;

  // Online: the code in its written form, the relay over the file's for this run.
  const char* host[] = {"quorvix", "--host", "--room", "7k2q xm9d 4rtb owzh", "--relay", "nats://10.0.0.2:4222"};
  const CommandLine hosting = parseCommandLine(6, host, true);
  EXPECT_TRUE(hosting.hostOnline);
  EXPECT_EQ(hosting.roomCode, "7K2Q-XM9D-4RTB-0WZH");
  EXPECT_EQ(hosting.over(file).relay, "nats://10.0.0.2:4222");
  EXPECT_EQ(parseCommandLine(1, host, true).over(file).relay, file.relay);
  const char* join[] = {"quorvix", "--join", "7K2QXM9D4RTB0WZH"};
  EXPECT_EQ(parseCommandLine(3, join, true).joinCode, "7K2Q-XM9D-4RTB-0WZH");
  // A build without the relay client says so, plainly.
  for (const char* const* argv : {host, join}) {
    testing::internal::CaptureStderr();
    const CommandLine refused = parseCommandLine(argv == host ? 6 : 3, argv, false);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_EQ(err, "quorvix: online play is not in this build\n");
  }
}

TEST(CommandLine, TheHelpOffersWhatTheBuildHasAndReadsWellInAMessageBox) {
  const std::vector<std::string> onlineWords = {"--host",  "--room",       "--join",        "--relay",
                                                "relay =", "relay_page =", "page_address ="};
  for (const bool online : {true, false}) {
    for (const bool forBox : {false, true}) {
      const std::string help = commandLineHelp(online, forBox);
      SCOPED_TRACE(help);
      // The about line names the version.
      EXPECT_TRUE(std::regex_search(help, std::regex("^Quorvix [0-9]+\\.[0-9]+, ")));
      for (const char* word : {"--fullscreen", "--scaling sharp|integer", "--replay FILE", "--version", "volume ="}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
      }
      for (const std::string& word : onlineWords) EXPECT_EQ(help.find(word) != std::string::npos, online) << word;
      // A proportional font keeps no column made of spaces.
      if (forBox) {
        EXPECT_EQ(help.find("  "), std::string::npos);
      }
    }
  }
}

TEST(OnlineLinks, ThePagesLinkAndTheWindowsCommandFromTheRelaySettings) {
  struct Case {
    std::string relay;
    std::string relayPage;
    std::string pageRelay;
  };
  const Case cases[] = {
      {"nats://127.0.0.1:4222", "", "ws://127.0.0.1:4223"},
      {"nats://games.example.org:4999", "", "ws://games.example.org:4223"},
      {"nats://player@10.1.2.3:4222,nats://10.1.2.4:4222", "", "ws://10.1.2.3:4223"},
      {"nats://[::1]:4222", "", "ws://[::1]:4223"},
      {"relay.lan", "", "ws://relay.lan:4223"},
      {"nats://10.1.2.3:4222", "wss://games.example.org/relay", "wss://games.example.org/relay"},
  };
  for (const Case& c : cases) EXPECT_EQ(pageRelayFor(c.relay, c.relayPage), c.pageRelay) << c.relay;
  // What --host prints says which parts of the link are guesses, and what only this machine reaches.
  struct Printed {
    std::string relay;
    std::string relayPage;
    std::string pageAddress;
    std::vector<std::string> said;
    std::vector<std::string> unsaid;
  };
  const Printed printed[] = {
      {"nats://127.0.0.1:4222",
       "",
       "http://localhost:8000/",
       {"a friend's page joins at: http://localhost:8000/#join=7K2Q-XM9D-4RTB-0WZH&relay=ws://127.0.0.1:4223",
        "its page http://localhost:8000/ is a guess", "its relay ws://127.0.0.1:4223 is a guess",
        "on this machine only"},
       {}},
      {"nats://10.1.2.3:4222",
       "wss://games.example.org/relay",
       "https://games.example.org/",
       {"https://games.example.org/#join=7K2Q-XM9D-4RTB-0WZH&relay=wss://games.example.org/relay",
        "the setting page_address"},
       {"guess", "on this machine only"}},
      {"nats://10.1.2.3:4222",
       "",
       "http://10.1.2.3:8000/",
       {"its relay ws://10.1.2.3:4223 is a guess"},
       {"its page", "on this machine only"}},
      {"nats://10.1.2.3:4222", "ws://10.1.2.3:4999", "http://localhost:8000/", {"on this machine only"}, {"its relay"}},
  };
  for (const Printed& p : printed) {
    std::string all;
    for (const std::string& each : invitationLines(p.relay, p.relayPage, p.pageAddress, "7K2Q-XM9D-4RTB-0WZH")) {
      all += each + "\n";
    }
    EXPECT_EQ(all.rfind("quorvix: online game in room 7K2Q-XM9D-4RTB-0WZH on the relay " + p.relay + "\n", 0), 0u)
        << all;
    for (const std::string& words : p.said) EXPECT_NE(all.find(words), std::string::npos) << words << "\n" << all;
    for (const std::string& words : p.unsaid) EXPECT_EQ(all.find(words), std::string::npos) << words << "\n" << all;
  }
  EXPECT_EQ(joinLink("http://localhost:8000/", "ws://10.1.2.3:4223", "7K2Q-XM9D-4RTB-0WZH"),
            "http://localhost:8000/#join=7K2Q-XM9D-4RTB-0WZH&relay=ws://10.1.2.3:4223");
  EXPECT_EQ(joinLink("https://example.org/quorvix/#old", "wss://r.example.org", "AAAA-BBBB-CCCC-DDDD"),
            "https://example.org/quorvix/#join=AAAA-BBBB-CCCC-DDDD&relay=wss://r.example.org");
  EXPECT_EQ(joinCommand("nats://10.1.2.3:4222", "7K2Q-XM9D-4RTB-0WZH"),
            "quorvix --join 7K2Q-XM9D-4RTB-0WZH --relay nats://10.1.2.3:4222");
}

// The environment for one test, put back afterwards.
class Environment {
 public:
  void set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
    setenv(name, value.c_str(), 1);
  }
  void unset(const char* name) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
    unsetenv(name);
  }
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had) {
        setenv(it->name, it->value.c_str(), 1);
      } else {
        unsetenv(it->name);
      }
    }
  }

 private:
  struct Saved {
    const char* name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved_;
};

TEST(SettingsPaths, TheDesktopsFolders) {
  Folder home;
  Environment environment;
  environment.set("HOME", home.path());
  environment.unset("XDG_CONFIG_HOME");
  EXPECT_EQ(settingsFilePath(), home.path() + "/.config/quorvix/quorvix.ini");
  // No pictures folder yet: it is made (not the working directory).
  EXPECT_EQ(picturesFolder(), home.path() + "/Pictures");
  EXPECT_TRUE(fs::is_directory(home.path() + "/Pictures"));
  EXPECT_EQ(picturesFolder(), home.path() + "/Pictures");
  // The desktop's own name for it, from the user folders file, made too.
  environment.set("XDG_CONFIG_HOME", home.path() + "/xdg");
  fs::create_directories(home.path() + "/xdg");
  std::ofstream(home.path() + "/xdg/user-dirs.dirs") << "# user folders\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(settingsFilePath(), home.path() + "/xdg/quorvix/quorvix.ini");
  EXPECT_EQ(picturesFolder(), home.path() + "/Bilder");
  EXPECT_TRUE(fs::is_directory(home.path() + "/Bilder"));
  // Where it cannot be made (a file in its way), the working directory.
  fs::remove(home.path() + "/Bilder");
  std::ofstream(home.path() + "/Bilder") << "not a folder";
  EXPECT_EQ(picturesFolder(), ".");
  fs::remove(home.path() + "/Bilder");
  EXPECT_EQ(picturesFolder(), home.path() + "/Bilder");
  // The settings file's folders may start in the home.
  EXPECT_EQ(expandHome("~/Shots"), home.path() + "/Shots");
  EXPECT_EQ(expandHome("/srv/~shots"), "/srv/~shots");
  EXPECT_EQ(expandHome("~other/Shots"), "~other/Shots");
  // A user folders file that is no plain file, or too long, is not read (never waited on): ~/Pictures.
  const std::string dirs = home.path() + "/xdg/user-dirs.dirs";
  fs::remove(dirs);
  ASSERT_EQ(mkfifo(dirs.c_str(), 0600), 0);
  EXPECT_EQ(picturesFolder(), home.path() + "/Pictures");
  fs::remove(dirs);
  fs::create_symlink("/dev/zero", dirs);
  EXPECT_EQ(picturesFolder(), home.path() + "/Pictures");
  fs::remove(dirs);
  std::ofstream(dirs) << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  fs::resize_file(dirs, std::uintmax_t{3} << 30);  // sparse: 3 GB
  EXPECT_EQ(picturesFolder(), home.path() + "/Pictures");
  // A relative XDG_CONFIG_HOME is not the desktop's, nor is a relative HOME a home.
  environment.set("XDG_CONFIG_HOME", "relative");
  EXPECT_EQ(settingsFilePath(), home.path() + "/.config/quorvix/quorvix.ini");
  environment.set("HOME", "relative/home");
  EXPECT_EQ(settingsFilePath(), "");
  EXPECT_EQ(expandHome("~/Shots"), "~/Shots");
  environment.unset("HOME");
  EXPECT_EQ(settingsFilePath(), "");
}

Pixels testPicture() {
  Pixels pixels{};
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i / 7) % 4);
  return pixels;
}

// F12 pressed far faster than pictures are saved: one thread saves them in order, and past the few
// that may wait a press is refused at once, not held (nor given a thread of its own).
TEST(Screenshot, PressesPastTheFewThatWaitAreRefused) {
  Folder folder;
  const Pixels pixels = testPicture();
  std::vector<SavedPicture> saved;
  int taken = 0;
  int refused = 0;
  {
    ScreenshotSaver saver;
    for (int i = 0; i < 40; ++i) {
      // The large picture takes a while to encode.
      if (saver.save(folder.path(), pixels, ScreenshotAspect::display)) {
        ++taken;
      } else {
        ++refused;
      }
    }
    EXPECT_TRUE(saver.busy());
    saved = saver.saved(true);
    EXPECT_FALSE(saver.busy());
  }
  EXPECT_GT(refused, 0);
  EXPECT_GE(taken, static_cast<int>(ScreenshotSaver::mostWaiting));
  ASSERT_EQ(saved.size(), static_cast<std::size_t>(taken));
  for (int i = 0; i < taken; ++i) {
    EXPECT_TRUE(saved[static_cast<std::size_t>(i)].saved) << saved[static_cast<std::size_t>(i)].error;
    EXPECT_EQ(saved[static_cast<std::size_t>(i)].path, folder.path() + "/quorvix-" + std::to_string(i + 1) + ".png");
  }
}

TEST(Screenshot, ExclusiveCreationNeverOpensAnExistingFile) {
  Folder folder;
  const std::string& dir = folder.path();
  // quorvix-1.png is someone's file, quorvix-2.png a link to another file,
  // quorvix-3.png a link to nowhere: none is written through or over.
  std::ofstream(dir + "/quorvix-1.png") << "kept";
  std::ofstream(dir + "/target.txt") << "target";
  fs::create_symlink(dir + "/target.txt", dir + "/quorvix-2.png");
  fs::create_symlink(dir + "/nowhere.txt", dir + "/quorvix-3.png");
  const Pixels pixels = testPicture();
  const SavedPicture first = saveScreenshot(dir, pixels, ScreenshotAspect::original);
  ASSERT_TRUE(first.saved) << first.error;
  EXPECT_EQ(first.path, dir + "/quorvix-4.png");
  EXPECT_EQ(readAll(dir + "/quorvix-1.png"), "kept");
  EXPECT_EQ(readAll(dir + "/target.txt"), "target");
  EXPECT_FALSE(fs::exists(dir + "/nowhere.txt"));
  const std::vector<std::uint8_t> png = screenshotPng(pixels, ScreenshotAspect::original);
  EXPECT_EQ(readAll(first.path), std::string(png.begin(), png.end()));

  // Two savers in one folder at once (as two copies of the game): every
  // picture of each is kept, each in a file of its own.
  std::vector<std::string> paths[2];
  auto saveFive = [&](int saver) {
    for (int i = 0; i < 5; ++i) {
      const SavedPicture next = saveScreenshot(dir, pixels, ScreenshotAspect::original);
      if (next.saved) paths[saver].push_back(next.path);
    }
  };
  std::thread one(saveFive, 0);
  std::thread two(saveFive, 1);
  one.join();
  two.join();
  std::vector<std::string> all = paths[0];
  all.insert(all.end(), paths[1].begin(), paths[1].end());
  ASSERT_EQ(all.size(), 10u);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
  for (const std::string& path : all) EXPECT_EQ(readAll(path), std::string(png.begin(), png.end())) << path;

  // A folder that cannot be written: said, with the name it tried.
  fs::create_directory(dir + "/locked");
  fs::permissions(dir + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
  if (access((dir + "/locked").c_str(), W_OK) != 0) {  // root writes anywhere
    const SavedPicture refused = saveScreenshot(dir + "/locked", pixels, ScreenshotAspect::original);
    EXPECT_FALSE(refused.saved);
    EXPECT_EQ(refused.path, dir + "/locked/quorvix-1.png");
    EXPECT_FALSE(refused.error.empty());
  }
  fs::permissions(dir + "/locked", fs::perms::owner_all);
}

TEST(Screenshot, TheDisplayPictureIsFourToThreeWithWholePixels) {
  const Pixels pixels = testPicture();
  const std::vector<std::uint8_t> original = screenshotPng(pixels, ScreenshotAspect::original);
  const std::vector<std::uint8_t> display = screenshotPng(pixels, ScreenshotAspect::display);
  auto size = [](const std::vector<std::uint8_t>& png, std::size_t at) {
    return (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
  };
  ASSERT_GT(original.size(), 24u);
  ASSERT_GT(display.size(), 24u);
  EXPECT_EQ(size(original, 16), 320);  // the header's width and height
  EXPECT_EQ(size(original, 20), 200);
  EXPECT_EQ(size(display, 16), 1600);
  EXPECT_EQ(size(display, 20), 1200);
}

}  // namespace
}  // namespace qx::sdl
