// The window's list of kept replays (quorvix --replays): chosen with the keys, watched with Enter.
#pragma once

#include <optional>
#include <string>

namespace qx::sdl {

class SdlHost;

class WindowReplayList {
 public:
  // Shows the replays of folder, newest first, each row's end found while the
  // list is up (a row at a time, between the player's keys). The replay chosen
  // with Enter; nullopt when the player ends the list (Esc, F8, the close
  // button), with the status to end with in status.
  static std::optional<std::string> choose(SdlHost& host, const std::string& folder, int& status);
};

}  // namespace qx::sdl
