/*
 * Both time callbacks, once the wrapped watch has had them, end in checkUpTo, where checkedUpToUs_
 * keeps a second reported by both from being sent twice.
 */
#include "online/check_watch.h"

#include "platform/timeline.h"

namespace qx::online {

void CheckWatch::programStarts(Game& game) {
  game_ = &game;
  if (inner_ != nullptr) inner_->programStarts(game);
}

void CheckWatch::keyEntered(std::int64_t atUs, const std::string& key) {
  if (inner_ != nullptr) inner_->keyEntered(atUs, key);
}

void CheckWatch::secondReached(std::int64_t atUs) {
  if (inner_ != nullptr) inner_->secondReached(atUs);
  checkUpTo(atUs);
}

void CheckWatch::waitEnded(std::int64_t fromUs, std::int64_t toUs) {
  if (inner_ != nullptr) inner_->waitEnded(fromUs, toUs);
  checkUpTo(toUs);
}

void CheckWatch::programEnded(int status) {
  if (inner_ != nullptr) inner_->programEnded(status);
  session_.leave();
}

void CheckWatch::checkUpTo(std::int64_t toUs) {
  if (game_ == nullptr) return;
  bool hashed = false;
  std::uint64_t hash = 0;
  // From a mark of 2 s, a wait ending at 4.5 s sends 3 s and 4 s; the mark stays at 4 s, so the
  // next call starts at 5 s.
  for (std::int64_t atUs = checkedUpToUs_ + timelineSecondUs; atUs <= toUs; atUs += timelineSecondUs) {
    if (!hashed) hash = gameHash(*game_);
    hashed = true;
    session_.check(atUs, hash);
    checkedUpToUs_ = atUs;
  }
}

}  // namespace qx::online
