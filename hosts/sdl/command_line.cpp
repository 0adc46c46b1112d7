// The command line, read with CLI11.
#include "hosts/sdl/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <tuple>
#include <vector>

#include "frontend/title.h"
#include "hosts/sdl/messages.h"
#include "hosts/sdl/settings_paths.h"
#include "online/relay/relay.h"
#include "online/room_code.h"
#include "online/watch.h"
#include "platform/services/file_service.h"
#include "platform/services/settings_table.h"

namespace qx::sdl {

// Works on its own copy of the settings: an option that was not given leaves the file's value
// alone. --mute can only silence; its absence does not undo a mute kept in the file.
Settings CommandLine::over(Settings settings) const {
  if (fullscreen) settings.fullscreen = *fullscreen;
  if (scaling) settings.scaling = *scaling;
  if (volume) settings.volume = *volume;
  if (mute) settings.mute = true;
  if (relay) settings.relay = *relay;
  return settings;
}

namespace {

// A choice's words for the usage: "sharp|integer".
std::string wordsOf(const Setting& spec) {
  std::string words;
  for (std::string_view word : spec.words) {
    // The first empty word ends the list, so the words in use have to come first.
    if (word.empty()) break;
    words += (words.empty() ? "" : "|") + std::string(word);
  }
  return words;
}

// The settings file's settings, with their defaults and values, after the options (the online
// ones only in a build with online play). For a message box, each on a line of its own without
// columns, which a proportional font would not keep.
std::string settingsHelp(bool onlineAvailable, bool forBox) {
  std::string help = "The settings file (--config FILE, else " + settingsFilePath() + ") keeps, with their defaults:\n";
  for (const Setting& spec : settingsTable) {
    if (!keptBy(spec.hosts, SettingHosts::window) || (spec.online && !onlineAvailable)) continue;
    std::string line = (forBox ? "" : "  ") + std::string(spec.name) + " =";
    if (!spec.defaultValue.empty() || !forBox) line += " " + std::string(spec.defaultValue);
    if (forBox) {
      line += " (" + settingExpects(spec) + ")";
    } else {
      line.resize(std::max<std::size_t>(line.size() + 1, 34), ' ');
      line += settingExpects(spec);
    }
    help += line + "\n";
  }
  return help;
}

// The options for a message box: each with its words on a line of its own, no columns.
class BoxFormatter : public CLI::Formatter {
 public:
  std::string make_option(const CLI::Option* option, bool positional) const override {
    std::string words = make_option_name(option, positional);
    if (option->get_type_size() != 0 && !option->get_type_name().empty()) words += " " + option->get_type_name();
    return words + ": " + make_option_desc(option) + "\n";
  }
};

// Whether the folder holds the title file, a plain file of that name (only its start is read).
bool hasTitleFile(const std::string& folder) {
  std::string start;
  std::string why;
  // With a limit of 0, tooLong still proves that the file is there, so it counts as found; a
  // missing or unreadable file does not.
  const FileRead found = readWholeFile(folder + "/" + titleFileName, 0, start, why);
  return found == FileRead::read || found == FileRead::tooLong;
}

// A command line that cannot be used: why on standard error (with the usage
// when given), and the status 2.
void refuse(CommandLine& line, const std::string& why, const std::string& usage) {
  showUsage("quorvix: " + why + "\n" + (usage.empty() ? "" : "\n" + usage), true);
  // Only notes the status: the caller still has to return the line itself.
  line.exitStatus = 2;
}

// A room code as typed, in its written form; empty when it is none.
std::string roomCodeOf(const std::string& typed) { return online::normalRoomCode(typed).value_or(""); }

// The command line's options, bound to what they set.
struct Parser {
  CLI::App app{"Quorvix " QX_VERSION
               ", the racket-ball game, in a window.\n"
               "The choices here hold for this run; the settings file keeps the rest."};
  CommandLine line;
  bool full = false;
  bool window = false;
  std::string scaling;
  std::string volume;
  std::string room;
  std::string join;
  std::string watch;
  std::string relay;
  CLI::Option* watchOption = nullptr;
  CLI::Option* scalingOption = nullptr;
  CLI::Option* volumeOption = nullptr;
  CLI::Option* roomOption = nullptr;
  CLI::Option* joinOption = nullptr;
  CLI::Option* relayOption = nullptr;

  // Without online play, its options are still read (to say that the build lacks it) but not offered.
  Parser(bool onlineAvailable, bool forBox);
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
};

Parser::Parser(bool onlineAvailable, bool forBox) {
  app.name("quorvix");
  app.set_version_flag("--version", "quorvix " QX_VERSION);
  app.footer([onlineAvailable, forBox] { return settingsHelp(onlineAvailable, forBox); });
  if (forBox) app.formatter(std::make_shared<BoxFormatter>());
  const Setting& scalingSetting = setting("scaling");
  const Setting& volumeSetting = setting("volume");
  std::vector<std::string> scalingWords;
  for (std::string_view word : scalingSetting.words) {
    if (!word.empty()) scalingWords.emplace_back(word);
  }
  auto* fullOption = app.add_flag("--fullscreen", full, "start in full screen");
  auto* windowOption = app.add_flag("--window", window, "start in a window");
  fullOption->excludes(windowOption);
  scalingOption = app.add_option("--scaling", scaling, "how the picture is enlarged")
                      ->check(CLI::IsMember(scalingWords).description(""))
                      ->type_name(wordsOf(scalingSetting));
  // The settings file's own rule for a whole number: decimal digits, in its range.
  volumeOption = app.add_option("--volume", volume,
                                "the sound's volume, " + std::to_string(volumeSetting.lowest) + " to " +
                                    std::to_string(volumeSetting.highest))
                     ->check(CLI::Validator(
                         [&volumeSetting](std::string& text) -> std::string {
                           std::string value;
                           if (readSettingValue(volumeSetting, text, value)) return "";
                           return "\"" + text + "\" is not " + settingExpects(volumeSetting) + " (decimal digits only)";
                         },
                         ""))
                     ->type_name("N");
  app.add_flag("--mute", line.mute, "no sound (F9 switches it on)");
  app.add_option("--config", line.configFile, "the settings file to read and keep up to date")->type_name("FILE");
  app.add_option("--data-dir", line.dataDirectory, "where the title file is when not in the working directory")
      ->check(CLI::Validator(
          [](std::string& folder) -> std::string { return isFolder(folder) ? "" : "no folder \"" + folder + "\""; },
          ""))
      ->type_name("DIR");
  app.add_option("--replay", line.replayFile,
                 "watch a replay (.qxr): Space pauses, + and - change the speed, . steps, Left and Right jump "
                 "10 s, Home goes to the start, Enter plays on from there")
      ->type_name("FILE");
  app.add_flag("--replays", line.replaysList,
               "the kept replays, newest first, with their players, scores and lengths: Enter watches one");
  // An empty group leaves an option out of the help.
  const std::string onlineGroup = onlineAvailable ? "Options" : "";
  auto* hostOption = app.add_flag("--host", line.hostOnline,
                                  "play online with a friend: open a room on the relay and print its code and link")
                         ->group(onlineGroup);
  roomOption = app.add_option("--room", room, "with --host: the room's code, chosen beforehand")
                   ->type_name("CODE")
                   ->group(onlineGroup);
  roomOption->needs(hostOption);
  joinOption = app.add_option("--join", join, "play online in a friend's room")->type_name("CODE")->group(onlineGroup);
  joinOption->excludes(hostOption);
  watchOption = app.add_option("--watch", watch,
                               "watch an online match live by its watch code (or its room code): the replay's "
                               "keys but Enter")
                    ->type_name("CODE")
                    ->group(onlineGroup);
  watchOption->excludes(hostOption);
  watchOption->excludes(joinOption);
  relayOption = app.add_option("--relay", relay, "the relay of online games for this run (nats://HOST:PORT)")
                    ->type_name("URL")
                    ->group(onlineGroup);
}

}  // namespace

std::string commandLineHelp(bool onlineAvailable, bool forBox) {
  const Parser parser(onlineAvailable, forBox);
  return parser.app.help();
}

CommandLine parseCommandLine(int argc, const char* const* argv, bool onlineAvailable) {
  Parser parser(onlineAvailable, usageInBox(false));
  CLI::App& app = parser.app;
  CommandLine& line = parser.line;
  // A refusal's usage is laid out for where it is shown.
  const auto usage = [onlineAvailable] { return commandLineHelp(onlineAvailable, usageInBox(true)); };
  std::string& room = parser.room;
  std::string& join = parser.join;
  std::string& relay = parser.relay;
  auto* roomOption = parser.roomOption;
  auto* joinOption = parser.joinOption;
  auto* relayOption = parser.relayOption;
  auto* scalingOption = parser.scalingOption;
  auto* volumeOption = parser.volumeOption;
  bool& full = parser.full;
  bool& window = parser.window;
  std::string& scaling = parser.scaling;
  std::string& volume = parser.volume;

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    showUsage(app.help(), false);
    line.exitStatus = 0;
    return line;
  } catch (const CLI::CallForVersion& version) {
    showUsage(std::string(version.what()) + "\n", false);
    line.exitStatus = 0;
    return line;
  } catch (const CLI::ParseError& error) {
    refuse(line, error.what(), usage());
    return line;
  }
  if (line.hostOnline || *joinOption) {
    if (!onlineAvailable) {
      refuse(line, "online play is not in this build", "");
      return line;
    }
    if (!line.replayFile.empty() || line.replaysList) {
      refuse(line, std::string(line.replaysList ? "--replays" : "--replay") + " plays alone, not online", usage());
      return line;
    }
    for (auto [option, typed, into] :
         {std::tuple{roomOption, &room, &line.roomCode}, std::tuple{joinOption, &join, &line.joinCode}}) {
      if (!*option) continue;
      *into = roomCodeOf(*typed);
      if (into->empty()) {
        // The code is what is wrong, not the options: its form and a hint, without the whole usage.
        refuse(line,
               "not a room code: \"" + *typed +
                   "\" (it has 16 letters and digits, like 7K2Q-XM9D-4RTB-0WZH)\n"
                   "  (the host's window shows the code; quorvix --help lists the options)",
               "");
        return line;
      }
    }
  }
  if (!line.replayFile.empty() && line.replaysList) {
    refuse(line, "--replay and --replays: one or the other", usage());
    return line;
  }
  if (*parser.watchOption) {
    if (!onlineAvailable) {
      refuse(line, "online play is not in this build", "");
      return line;
    }
    if (!line.replayFile.empty() || line.replaysList) {
      refuse(line, std::string("--watch and ") + (line.replaysList ? "--replays" : "--replay") + ": one or the other",
             usage());
      return line;
    }
    std::optional<std::string> code = online::normalWatchCode(parser.watch);
    if (!code) {
      if (const std::optional<std::string> roomOfMatch = online::normalRoomCode(parser.watch)) {
        code = online::watchCodeFor(*roomOfMatch);
      }
    }
    if (!code) {
      refuse(line, "not a watch code or a room code: " + parser.watch + " (it reads like FCE6-Y8ZE-4GJF-5E6A-Z860)",
             usage());
      return line;
    }
    line.watchCode = *code;
  }
  if (*relayOption) line.relay = relay;
  if (full) line.fullscreen = true;
  if (window) line.fullscreen = false;
  if (*scalingOption) {
    Scaling chosen = Scaling::sharp;
    parseScaling(scaling, chosen);
    line.scaling = chosen;
  }
  if (*volumeOption) line.volume = std::stoi(volume);
  if (!line.dataDirectory.empty() && !hasTitleFile(".") && !hasTitleFile(line.dataDirectory)) {
    // The game would stop at its start without the title picture.
    fatal("--data-dir: the folder \"" + line.dataDirectory + "\" holds no " + titleFileName +
          " (the title picture), and neither does the working directory");
    line.exitStatus = 2;
  }
  return line;
}

}  // namespace qx::sdl
