// A connection to the relay of online games (a NATS server) in one room, as one side.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "online/protocol.h"
#include "online/transport.h"

namespace qx::online {

// The relay's address when none is given.
inline constexpr const char* defaultRelayUrl = "nats://127.0.0.1:4222";
// The port of the relay's WebSocket listener, where pages meet it (tools/relay/relay.conf).
inline constexpr int pageRelayPort = 4223;

// Whether this build has a relay client at all (the Windows build and the WebAssembly runner have none).
bool relayAvailable();

// A connection to the relay at url, in the room with this code, as this side,
// subscribed before it returns; nothing (with why in error) when it cannot be
// made or this build has no online play. A guest goes under a fresh name of
// its own (online/room_subjects.h). A watch code is a room's code too: the
// match's watch room, whose host is the match's and whose guests are its watchers.
// The watch code of a room's code (online/watch.h); nothing in a build without online play.
std::optional<std::string> watchCodeFor(const std::string& roomCode);

std::unique_ptr<Transport> connectToRelay(const std::string& url, const std::string& code, Role side,
                                          std::string& error);

}  // namespace qx::online
