// The page's online game: the room the player made or joined, its messages
// through the page's relay client (online.js, loaded when a player asks for
// it), and the session, which starts the program again once the hellos are done.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "online/session.h"
#include "online/transport.h"
#include "online/watch.h"

namespace qx::web {

// Messages go to the page's relay client with the subject they go on, and come
// from what it queued with the subject they came on (the host knows each
// guest by its subject).
class PageTransport : public online::Transport {
 public:
  // In the room of this name (online/seal.h), as this side: a guest under its name.
  // lane: which of the page's relay client's queues it reads (the match's room or its watchers').
  PageTransport(std::string roomName, online::Role side, const std::string& guestName, int lane);
  void send(std::span<const std::uint8_t> bytes) override;
  void sendTo(const std::string& peer, std::span<const std::uint8_t> bytes) override;
  void choose(const std::string& peer) override;
  std::optional<online::Received> receive() override;
  online::Link link() const override;
  std::int64_t reconnects() const override;
  void stopReading() override;

 private:
  std::string roomName_;
  online::Role side_;
  int lane_;
  // Where send() goes: the host's subject for a guest, the chosen guest's for the host (none before).
  std::string sendSubject_;
};

// What the room's session has come to since the page's host last asked.
enum class RoomNews { none, playing, watching, refused };

// The session of the room the page is in, or nullptr.
online::Session* roomSession();
// The match's watchers, when this page hosts it; the match this page watches, once it has begun; or nullptr.
online::WatchServer* roomWatchers();
online::WatchClient* roomWatch();
// Called from the host's waits while the program plays alone: takes in the
// room's messages, and says when the session has begun (the program starts
// again, online), a match to watch has begun (the program starts again, watching it), or was refused (its
// message told to the page, the room left).
RoomNews pollRoom();

}  // namespace qx::web
