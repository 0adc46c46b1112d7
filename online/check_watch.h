// The online game's checks: the check hash of every whole second sent to the other side, beside a recording.
#pragma once

#include <cstdint>
#include <string>

#include "online/session.h"
#include "program/replay.h"

namespace qx::online {

// Told of the timeline as a recording is, it gives the session the game's
// check hash at every whole second of program time (one hash for the seconds
// a wait covers, as the recording's checks), tells the session of each wait's
// end, and leaves the session when the program ends. Everything is passed on
// to the recording (or check) it wraps, if any.
class CheckWatch : public ReplayWatch {
 public:
  CheckWatch(Session& session, ReplayWatch* inner) : session_(session), inner_(inner) {}

  void programStarts(Game& game) override;
  void keyEntered(std::int64_t atUs, const std::string& key) override;
  void secondReached(std::int64_t atUs) override;
  void waitEnded(std::int64_t fromUs, std::int64_t toUs) override;
  void programEnded(int status) override;

 private:
  void checkUpTo(std::int64_t toUs);

  Session& session_;
  ReplayWatch* inner_;
  Game* game_ = nullptr;
  std::int64_t checkedUpToUs_ = 0;
};

}  // namespace qx::online
