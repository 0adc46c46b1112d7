// The program's run kept at flow points as a replay plays, so that a jump back goes on from the nearest one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/flow.h"
#include "core/game.h"
#include "core/game_state.h"
#include "core/sprite_set.h"
#include "platform/platform.h"

namespace qx {

class ReplayKeys;

// At a flow point nothing of the game is running but the dispatcher: the game's
// state, its sprites and title buffer, the machine's state and where the
// replay's keys stand are all there is, and the program goes on from them as
// it did. None is kept while a wall flash is up.
struct RunSnapshot {
  std::int64_t atUs = 0;
  FlowPoint next = FlowPoint::startGame;
  GameState state;
  SpriteSet sprites;
  std::array<std::uint8_t, titleBufferBytes> titleBuffer{};
  Platform::State machine;
  // The replay's next key there.
  std::size_t replayKey = 0;
};

// The snapshots of one replay's run, oldest first: one at the first flow point
// at least spacingUs after the last, and at most mostKept of them (when full,
// every other one goes and the spacing doubles), so that an hour keeps a few
// megabytes and a jump back plays a minute or two at most.
class RunSnapshots {
 public:
  static constexpr std::int64_t firstSpacingUs = 20'000'000;
  static constexpr std::size_t mostKept = 64;

  explicit RunSnapshots(const ReplayKeys& keys) : keys_(&keys) {}
  // For a host that makes its replay's cursor anew for each run: follow it before each.
  RunSnapshots() = default;

  // The replay's cursor of the run that keeps them now (a host that makes its key source anew for each run).
  void follow(const ReplayKeys& keys) { keys_ = &keys; }
  // The dispatcher is about to enter next.
  void offer(Game& game, FlowPoint next);
  // The program times at which a rally was served (each after a point, or a game's first), in order: as far
  // as a run has gone.
  const std::vector<std::int64_t>& servesUs() const { return servesUs_; }
  // The serve before atUs (more than leewayUs before, so that one pressed just after a serve goes to the one
  // before) and the one after it; -1: none.
  std::int64_t serveBefore(std::int64_t atUs, std::int64_t leewayUs) const;
  std::int64_t serveAfter(std::int64_t atUs) const;
  // The last one at or before program time atUs (nullptr: none).
  const RunSnapshot* before(std::int64_t atUs) const;
  std::size_t size() const { return kept_.size(); }
  // The index-th, oldest first.
  const RunSnapshot& operator[](std::size_t index) const { return *kept_[index]; }
  std::int64_t spacingUs() const { return spacingUs_; }

 private:
  const ReplayKeys* keys_ = nullptr;
  std::vector<std::unique_ptr<RunSnapshot>> kept_;
  std::vector<std::int64_t> servesUs_;
  std::int64_t spacingUs_ = firstSpacingUs;
};

}  // namespace qx
