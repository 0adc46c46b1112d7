/*
 * Builds the text that brings a friend into an online game, out of the relay's address, the page's
 * address and a room or watch code. Addresses are cut by plain string searches and not checked, so
 * a malformed one gives odd text, not an error. invitationLines settles the page's relay once and
 * uses that string both in the link and in the note that calls it a guess, so the two agree.
 */
#include "hosts/sdl/online_links.h"

#include "online/relay/relay.h"
#include "platform/services/settings_table.h"

namespace qx::sdl {

std::string relayHostOf(const std::string& relay) {
  std::string rest = relay.substr(0, relay.find(','));
  if (const std::size_t scheme = rest.find("://"); scheme != std::string::npos) rest = rest.substr(scheme + 3);
  if (const std::size_t user = rest.find('@'); user != std::string::npos) rest = rest.substr(user + 1);
  // A bracketed IPv6 host has colons of its own, so it ends at its ']' and not at the first ':'.
  if (!rest.empty() && rest[0] == '[') return rest.substr(0, rest.find(']') + 1);
  return rest.substr(0, rest.find_first_of(":/"));
}

std::string pageRelayFor(const std::string& relay, const std::string& relayPage) {
  if (!relayPage.empty()) return relayPage;
  return "ws://" + relayHostOf(relay) + ":" + std::to_string(online::pageRelayPort);
}

std::string joinLink(const std::string& pageAddress, const std::string& pageRelay, const std::string& code) {
  // A fragment already on the page's address is dropped, so the link has one '#'; without one,
  // find gives npos and the whole address stays.
  return pageAddress.substr(0, pageAddress.find('#')) + "#join=" + code + "&relay=" + pageRelay;
}

namespace {

// A host only this machine reaches: another device would look for it on itself.
bool onThisMachineOnly(const std::string& host) {
  // The brackets in "[::1]" match what relayHostOf leaves on; rfind from position 0 tests the
  // start of the text only.
  return host == "localhost" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

}  // namespace

std::vector<std::string> invitationLines(const std::string& relay, const std::string& relayPage,
                                         const std::string& pageAddress, const std::string& code) {
  const std::string pageRelay = pageRelayFor(relay, relayPage);
  std::vector<std::string> lines = {
      "quorvix: online game in room " + code + " on the relay " + relay,
      "  a friend's window joins with: " + joinCommand(relay, code),
      "  a friend's page joins at: " + joinLink(pageAddress, pageRelay, code),
  };
  // Compared by value: a page_address set by hand to the default counts as a guess too.
  if (pageAddress == setting("page_address").defaultValue) {
    lines.push_back("    (its page " + pageAddress +
                    " is a guess, where ./web.sh serves it: the setting page_address names where the game's page "
                    "is served)");
  } else {
    lines.push_back("    (the game's page served there: the setting page_address)");
  }
  if (relayPage.empty()) {
    lines.push_back("    (its relay " + pageRelay + " is a guess, the relay's host and the WebSocket port " +
                    std::to_string(online::pageRelayPort) +
                    " of ./relay.sh: the setting relay_page names the relay pages reach)");
  }
  // relayHostOf serves for the page's address as well, as it also stops at '/'.
  if (onThisMachineOnly(relayHostOf(relay)) || onThisMachineOnly(relayHostOf(pageAddress))) {
    lines.push_back(
        "  (that relay or page is on this machine only: another device needs its address on the network; "
        "\"ONLINE\" in quorvix(6) tells how to start a relay)");
  }
  return lines;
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
