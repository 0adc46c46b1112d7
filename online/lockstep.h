// A host's wait in an online game, one step at a time: the same rule for every host.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "online/session.h"

namespace qx::online {

// The player is told these while their side holds for the other.
inline constexpr const char* waitingText = "Waiting for the other player";
inline constexpr const char* peerPausedText = "The other player paused";

class Lockstep {
 public:
  explicit Lockstep(Session& session) : session_(session) {}

  // Program time is at nowUs and the host's wait would take it to targetUs:
  // take in what arrived, enter the keys of both sides due by then in their
  // order (through enter, each at its stamp), and give how far program time
  // may go now. That is targetUs, or less while the other side is behind:
  // the host then holds program time, as a pause does, and steps again. It
  // may be less than nowUs too, where the host's clock has already run on:
  // the host holds there, and its wait does not end before it may.
  std::int64_t step(std::int64_t nowUs, std::int64_t targetUs, const std::function<void(const SessionKey&)>& enter);

  // What to show while this side holds: the relay's notice while its connection is down, the other's pause
  // at once, the waiting notice with the link's round trip once it has held longer than a frame ("Waiting
  // for the other player (round trip 103 ms)"); empty otherwise.
  std::string holdText() const;
  // Why the session ended, once, when it has: the host tells the player.
  std::optional<std::string> takeEndMessage();

 private:
  Session& session_;
  bool held_ = false;
  // The waiting notice with the link's round trip, once this side has held longer than a frame.
  std::string waiting_;
  bool endTold_ = false;
};

}  // namespace qx::online
