// A build without the relay client (the WebAssembly runner, Windows): online play says it is not here.
#include "hosts/headless/relay_client.h"

namespace qx::headless {

std::unique_ptr<online::Transport> connectToRelay(const std::string&, const std::string&, online::Role,
                                                  std::string& error) {
  error = "online play is not in this build";
  return nullptr;
}

}  // namespace qx::headless
