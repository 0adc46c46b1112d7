// What the host of an online game gives a friend: the window's command and the page's link to its room.
#pragma once

#include <string>
#include <vector>

namespace qx::sdl {

// The relay's host in its address ("nats://HOST:PORT", the first of a list,
// with or without a user or a scheme): "HOST", or "[::1]" as written.
std::string relayHostOf(const std::string& relay);

// The same relay for a page: relayPage when it is set, else ws:// with the
// relay's host and the port of its WebSocket listener.
std::string pageRelayFor(const std::string& relay, const std::string& relayPage);

// The page's link that joins the room: PAGE#join=CODE&relay=WS.
std::string joinLink(const std::string& pageAddress, const std::string& pageRelay, const std::string& code);

// The command a friend's window joins with: quorvix --join CODE --relay URL.
std::string joinCommand(const std::string& relay, const std::string& code);

// The page's link and the window's command that watch the match: PAGE#watch=CODE&relay=WS, and
// quorvix --watch CODE --relay URL, with its watch code.
std::string watchLink(const std::string& pageAddress, const std::string& pageRelay, const std::string& watchCode);
std::string watchCommand(const std::string& relay, const std::string& watchCode);
// What --host prints for a friend: the room and its relay, the window's command, the page's link, and under
// the link which of its parts are guesses (relay_page and page_address not set) and what only this machine
// reaches.
std::vector<std::string> invitationLines(const std::string& relay, const std::string& relayPage,
                                         const std::string& pageAddress, const std::string& code);

}  // namespace qx::sdl
