// The snapshots of a replay's run at flow points.
#include "program/run_snapshots.h"

#include <algorithm>

#include "program/key_source.h"

namespace qx {

void RunSnapshots::offer(Game& game, FlowPoint next) {
  const std::int64_t nowUs = game.platform.programTimeUs();
  // Every way into the dispatcher but the menu's leads to a serve; a run gone on from a snapshot passes the
  // same ones again.
  if (next != FlowPoint::resetToMenu && (servesUs_.empty() || nowUs > servesUs_.back())) servesUs_.push_back(nowUs);
  if ((!kept_.empty() && nowUs < kept_.back()->atUs + spacingUs_) || game.platform.showsFlash()) return;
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
  snapshot->replayKey = keys_->keysTaken();
  kept_.push_back(std::move(snapshot));
}

std::int64_t RunSnapshots::serveBefore(std::int64_t atUs, std::int64_t leewayUs) const {
  const auto after = std::lower_bound(servesUs_.begin(), servesUs_.end(), atUs - leewayUs);
  return after == servesUs_.begin() ? -1 : *(after - 1);
}

std::int64_t RunSnapshots::serveAfter(std::int64_t atUs) const {
  const auto after = std::upper_bound(servesUs_.begin(), servesUs_.end(), atUs);
  return after == servesUs_.end() ? -1 : *after;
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
