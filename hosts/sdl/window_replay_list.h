// The window's list of kept replays (quorvix --replays): chosen with the keys, watched with Enter.
#pragma once

#include <optional>
#include <string>

namespace qx::sdl {

class SdlHost;

class WindowReplayList {
 public:
  // The status of a list the player left (Esc, F8).
  static constexpr int left = -1;

  // Shows the replays of folder, newest first, each row's end found while the
  // list is up (a row at a time, between the player's keys). The replay chosen
  // with Enter; nullopt when the list ends, with status left (Esc, F8), or the
  // status to end the window with (0: the close button; a signal's).
  static std::optional<std::string> choose(SdlHost& host, const std::string& folder, int& status);
};

}  // namespace qx::sdl
