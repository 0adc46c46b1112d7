// A build without the relay client (the WebAssembly runner, Windows): online play says it is not here.
#include "online/relay/relay.h"

namespace qx::online {

bool relayAvailable() { return false; }

std::optional<std::string> watchCodeFor(const std::string&) { return std::nullopt; }

std::unique_ptr<Transport> connectToRelay(const std::string&, const std::string&, Role, std::string& error) {
  error = "online play is not in this build";
  return nullptr;
}

}  // namespace qx::online
