// A replay watched in the window: its keys in order, the speed, the pause, the jumps, the takeover, and its checks.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/replay_file.h"
#include "program/replay.h"

namespace qx::sdl {

// Where a replay being watched stands. The host enters its keys at their
// program times and paces program time at its speed; the player's keys only
// steer the watching (Space, + and -, ., Left, Right, Home, Enter).
class ReplayPlayback {
 public:
  // The speeds, in quarters of real time: 1/4x to 16x.
  static constexpr std::array<int, 7> rates = {1, 2, 4, 8, 16, 32, 64};
  // How far Left and Right jump.
  static constexpr std::int64_t jumpUs = 10'000'000;
  // None: past every program time.
  static constexpr std::int64_t never = INT64_MAX;

  explicit ReplayPlayback(const replay::Replay& replay) : replay_(replay) {}

  const replay::Replay& replay() const { return replay_; }
  // The program starts again from its beginning: its keys from the first.
  void restart() { nextKey_ = 0; }
  // The program time of the next key, or never.
  std::int64_t nextKeyUs() const { return nextKey_ < replay_.keys.size() ? replay_.keys[nextKey_].atUs : never; }
  const replay::KeyRecord& takeKey() { return replay_.keys[nextKey_++]; }
  // Where the replay ends the program itself (its host's end, or where the file
  // stops short), once its keys are all in; never when the recorded program
  // ended by itself (its own keys end it).
  std::int64_t hostEndUs() const;
  int hostEndStatus() const { return replay_.end ? replay_.end->status : 0; }

  // The speed, as the title shows it ("1/4x", "2x").
  int rate() const { return rates[speed_]; }
  std::string speedText() const;
  void faster() { speed_ = speed_ + 1 < rates.size() ? speed_ + 1 : speed_; }
  void slower() { speed_ = speed_ > 0 ? speed_ - 1 : 0; }

  // The title's line for program time nowUs: "replay 2x 01:23 (paused)".
  std::string titleLine(std::int64_t nowUs, bool paused) const;

  // The player took over with Enter: the recorded keys stop.
  bool takenOver = false;
  // A check differed (what, and which build recorded the file): the watching
  // stops there, and the window ends with ReplayChecker::differsStatus.
  std::string difference;
  bool differenceShown = false;

 private:
  const replay::Replay& replay_;
  std::size_t nextKey_ = 0;
  std::size_t speed_ = 2;
};

// The program's watch while a replay plays: its checks compared (a difference
// noted in the playback rather than ending the program), and the run recorded
// as a new replay in case the player takes over.
class PlaybackWatch : public ReplayWatch {
 public:
  PlaybackWatch(ReplayPlayback& playback, ReplayWatch& recorder)
      : playback_(playback), recorder_(recorder), checker_(playback.replay()) {}

  void programStarts(Game& game) override;
  void keyEntered(std::int64_t atUs, const std::string& key) override { recorder_.keyEntered(atUs, key); }
  void secondReached(std::int64_t atUs) override { recorder_.secondReached(atUs); }
  void waitEnded(std::int64_t fromUs, std::int64_t toUs) override;
  void programEnded(int status) override;
  // The program's end is the replay's own (not the player's, a takeover or a jump): its end is compared.
  void endIsTheReplays(bool compared) { endCompared_ = compared; }
  // Whether the program ended where the replay did, every check compared.
  bool wholeReplayCompared() const { return checking() && endCompared_; }

 private:
  bool checking() const { return !playback_.takenOver && playback_.difference.empty(); }
  ReplayPlayback& playback_;
  ReplayWatch& recorder_;
  ReplayChecker checker_;
  bool endCompared_ = true;
};

}  // namespace qx::sdl
