// The window's command line: choices for one run over the settings file's.
#pragma once

#include <optional>
#include <string>

#include "hosts/sdl/settings.h"
#include "online/relay/relay.h"

namespace qx::sdl {

struct CommandLine {
  // When set, the program ends at once with this status (after --help,
  // --version, or a command line it cannot use: 2).
  std::optional<int> exitStatus;
  std::optional<bool> fullscreen;
  std::optional<Scaling> scaling;
  std::optional<int> volume;
  bool mute = false;
  std::string configFile;  // empty: the usual settings file
  std::string dataDirectory;
  std::string replayFile;    // a replay to watch
  bool replaysList = false;  // the list of kept replays, to choose one to watch
  // Online play: --host (a room of the code given by --room, else a fresh one)
  // or --join CODE, the codes in their written form; --relay for this run.
  bool hostOnline = false;
  std::string roomCode;
  std::string joinCode;
  std::optional<std::string> relay;
  // --watch CODE: a match to watch live, by its watch code (a room's code given is turned into its own).
  std::string watchCode;
  bool online() const { return hostOnline || !joinCode.empty(); }

  // The settings for this run: file's settings with the command line's over them.
  Settings over(Settings settings) const;
};

// Reads argv; --help and --version print on standard output, a command line
// that cannot be used prints why and the usage on standard error. Without
// onlineAvailable (a build without the relay client) --host and --join say
// that online play is not in this build.
CommandLine parseCommandLine(int argc, const char* const* argv, bool onlineAvailable = online::relayAvailable());

// The help --help prints: without online play, none of its options and settings; forBox, laid
// out for a message box's proportional font (no columns made of spaces).
std::string commandLineHelp(bool onlineAvailable, bool forBox);

}  // namespace qx::sdl
