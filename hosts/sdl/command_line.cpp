// The command line, read with CLI11.
#include "hosts/sdl/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "frontend/title.h"
#include "hosts/sdl/messages.h"
#include "hosts/sdl/settings_paths.h"
#include "platform/file_service.h"
#include "platform/settings_table.h"

namespace qx::sdl {

Settings CommandLine::over(Settings settings) const {
  if (fullscreen) settings.fullscreen = *fullscreen;
  if (scaling) settings.scaling = *scaling;
  if (volume) settings.volume = *volume;
  if (mute) settings.mute = true;
  return settings;
}

namespace {

// A choice's words for the usage: "sharp|integer".
std::string wordsOf(const Setting& spec) {
  std::string words;
  for (std::string_view word : spec.words) {
    if (word.empty()) break;
    words += (words.empty() ? "" : "|") + std::string(word);
  }
  return words;
}

// The settings file's settings, with their defaults and values, after the options.
std::string settingsHelp() {
  std::string help = "The settings file (--config FILE, else " + settingsFilePath() + ") keeps, with their defaults:\n";
  for (const Setting& spec : settingsTable) {
    if (!keptBy(spec.hosts, SettingHosts::window)) continue;
    std::string line = "  " + std::string(spec.name) + " = " + std::string(spec.defaultValue);
    line.resize(std::max<std::size_t>(line.size() + 1, 34), ' ');
    help += line + settingExpects(spec) + "\n";
  }
  return help;
}

// Whether the folder holds the title file, a plain file of that name (only its start is read).
bool hasTitleFile(const std::string& folder) {
  std::string start;
  std::string why;
  const FileRead found = readWholeFile(folder + "/" + titleFileName, 0, start, why);
  return found == FileRead::read || found == FileRead::tooLong;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  CLI::App app{
      "Quorvix, the racket-ball game, in a window.\n"
      "The choices here hold for this run; the settings file keeps the rest."};
  app.name("quorvix");
  app.set_version_flag("--version", "quorvix " QX_VERSION);
  app.footer(settingsHelp);
  const Setting& scalingSetting = setting("scaling");
  const Setting& volumeSetting = setting("volume");
  std::vector<std::string> scalingWords;
  for (std::string_view word : scalingSetting.words) {
    if (!word.empty()) scalingWords.emplace_back(word);
  }
  bool full = false;
  bool window = false;
  std::string scaling;
  std::string volume;
  auto* fullOption = app.add_flag("--fullscreen", full, "start in full screen");
  auto* windowOption = app.add_flag("--window", window, "start in a window");
  fullOption->excludes(windowOption);
  auto* scalingOption = app.add_option("--scaling", scaling, "how the picture is enlarged")
                            ->check(CLI::IsMember(scalingWords).description(""))
                            ->type_name(wordsOf(scalingSetting));
  // The settings file's own rule for a whole number: decimal digits, in its range.
  auto* volumeOption =
      app.add_option("--volume", volume,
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
    showUsage("quorvix: " + std::string(error.what()) + "\n\n" + app.help(), true);
    line.exitStatus = 2;
    return line;
  }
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
