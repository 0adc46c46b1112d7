#include "hosts/sdl/online_links.h"

#include "online/relay/relay.h"

namespace qx::sdl {

std::string relayHostOf(const std::string& relay) {
  std::string rest = relay.substr(0, relay.find(','));
  if (const std::size_t scheme = rest.find("://"); scheme != std::string::npos) rest = rest.substr(scheme + 3);
  if (const std::size_t user = rest.find('@'); user != std::string::npos) rest = rest.substr(user + 1);
  if (!rest.empty() && rest[0] == '[') return rest.substr(0, rest.find(']') + 1);
  return rest.substr(0, rest.find_first_of(":/"));
}

std::string pageRelayFor(const std::string& relay, const std::string& relayPage) {
  if (!relayPage.empty()) return relayPage;
  return "ws://" + relayHostOf(relay) + ":" + std::to_string(online::pageRelayPort);
}

std::string joinLink(const std::string& pageAddress, const std::string& pageRelay, const std::string& code) {
  return pageAddress.substr(0, pageAddress.find('#')) + "#join=" + code + "&relay=" + pageRelay;
}

std::string joinCommand(const std::string& relay, const std::string& code) {
  return "quorvix --join " + code + " --relay " + relay;
}

std::string watchLink(const std::string& pageAddress, const std::string& pageRelay, const std::string& watchCode) {
  return pageAddress.substr(0, pageAddress.find('#')) + "#watch=" + watchCode + "&relay=" + pageRelay;
}

std::string watchCommand(const std::string& relay, const std::string& watchCode) {
  return "quorvix --watch " + watchCode + " --relay " + relay;
}

}  // namespace qx::sdl
