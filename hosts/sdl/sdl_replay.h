// A replay watched in the window: its checks compared as it plays, and the run recorded for a takeover.
#pragma once

#include <cstdint>
#include <string>

#include "program/key_source.h"
#include "program/replay.h"

namespace qx::sdl {

// The program's watch while a replay plays: its checks compared (a difference
// noted rather than ending the program), and the run recorded as a new replay
// in case the player takes over.
// Where the watching parted from this build: what differed (and which build
// recorded the file), and whether the window has stopped there and said so.
// It stays through a jump back: the watching stops there for good, and the
// window ends with ReplayChecker::differsStatus.
struct ReplayDifference {
  std::string what;
  bool shown = false;
};

class PlaybackWatch : public ReplayWatch {
 public:
  PlaybackWatch(const ReplayKeys& playback, ReplayDifference& difference, ReplayWatch& recorder)
      : playback_(playback), difference_(difference), recorder_(recorder), checker_(playback.replay()) {}

  void programStarts(Game& game) override;
  void programResumes(std::int64_t atUs) override { recorder_.programResumes(atUs); }
  void keyEntered(std::int64_t atUs, const std::string& key) override { recorder_.keyEntered(atUs, key); }
  void secondReached(std::int64_t atUs) override { recorder_.secondReached(atUs); }
  void waitEnded(std::int64_t fromUs, std::int64_t toUs) override;
  void programEnded(int status) override;
  // The program's end is the replay's own (not the player's, a takeover or a jump): its end is compared.
  void endIsTheReplays(bool compared) { endCompared_ = compared; }
  // The window holds the replay's end (the program still running there): its end is compared now, once.
  void compareEndNow(int status);
  // Whether the program ended where the replay did, every check compared.
  bool wholeReplayCompared() const { return checking() && (endCompared_ || endReached_); }
  ReplayDifference& difference() { return difference_; }

 private:
  bool checking() const { return !playback_.takenOver && difference_.what.empty(); }
  const ReplayKeys& playback_;
  ReplayDifference& difference_;
  ReplayWatch& recorder_;
  ReplayChecker checker_;
  bool endCompared_ = true;
  bool endReached_ = false;
};

}  // namespace qx::sdl
