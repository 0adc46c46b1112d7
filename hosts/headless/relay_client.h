// The online game's messages through a relay (a NATS server): the room's two subjects, one for each side.
#pragma once

#include <memory>
#include <string>

#include "online/protocol.h"
#include "online/transport.h"

namespace qx::headless {

// The subjects of a room under the relay's prefix: each side publishes on its own and reads the other's.
inline constexpr const char* roomSubjectPrefix = "qxroom.";
inline std::string roomSubject(const std::string& code, online::Role side) {
  return std::string(roomSubjectPrefix) + code + (side == online::Role::host ? ".host" : ".guest");
}

// The relay's address when none is given.
inline constexpr const char* defaultRelayUrl = "nats://127.0.0.1:4222";

// A connection to the relay at url, in the room with this code, as this side,
// subscribed before it returns; nothing (with why in error) when it cannot be
// made or this build has no online play.
std::unique_ptr<online::Transport> connectToRelay(const std::string& url, const std::string& code, online::Role side,
                                                  std::string& error);

}  // namespace qx::headless
