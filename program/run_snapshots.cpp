// The snapshots of a replay's run at flow points.
#include "program/run_snapshots.h"

#include "program/key_source.h"

namespace qx {

void RunSnapshots::offer(Game& game, FlowPoint next) {
  const std::int64_t nowUs = game.platform.programTimeUs();
  if (!kept_.empty() && nowUs < kept_.back()->atUs + spacingUs_) return;
  if (kept_.size() == mostKept) {
    // Every other one goes, the first kept.
    std::size_t to = 0;
    for (std::size_t from = 0; from < kept_.size(); from += 2) kept_[to++] = std::move(kept_[from]);
    kept_.resize(to);
    spacingUs_ *= 2;
    if (nowUs < kept_.back()->atUs + spacingUs_) return;
  }
  auto snapshot = std::make_unique<RunSnapshot>();
  snapshot->atUs = nowUs;
  snapshot->next = next;
  snapshot->state = game.state;
  snapshot->sprites = game.sprites;
  snapshot->titleBuffer = game.titleBuffer;
  snapshot->machine = game.platform.saveState();
  snapshot->replayKey = keys_.keysTaken();
  kept_.push_back(std::move(snapshot));
}

const RunSnapshot* RunSnapshots::before(std::int64_t atUs) const {
  const RunSnapshot* found = nullptr;
  for (const auto& snapshot : kept_) {
    if (snapshot->atUs > atUs) break;
    found = snapshot.get();
  }
  return found;
}

}  // namespace qx
