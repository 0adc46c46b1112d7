// The key feed.
#include "platform/services/key_feed.h"

namespace qx {

KeyFeed::KeyFeed(std::size_t sources, KeyRepeatRate rate) : sources_(sources), repeat_(rate) {}

void KeyFeed::setRate(KeyRepeatRate rate) { repeat_.setRate(rate); }

void KeyFeed::setOwner(std::size_t source, int player) {
  if (source < sources_.size()) sources_[source].player = player;
}

bool KeyFeed::feeds(std::size_t source) const {
  const int player = sources_[source].player;
  return player == 0 || player == playerWhoMoves(keyWait_);
}

void KeyFeed::setKeyWait(KeyWait kind) {
  // A prompt comes (play begun or a turn passed keeps what is held).
  const bool newMoment = kind != keyWait_ && !isPlay(kind);
  keyWait_ = kind;
  if (newMoment) {
    for (Source& source : sources_) {
      source.stale = !source.down.empty();
      source.given = false;
    }
    repeat_.releaseAll();
    held_ = noSource;
  }
  // A key held on a source that is shut out now has not reached the game.
  for (std::size_t s = 0; s < sources_.size(); ++s) {
    if (!feeds(s)) sources_[s].given = false;
  }
  // The repeating key of a player who may no longer move stops.
  if (held_ != noSource && !feeds(held_)) {
    repeat_.releaseAll();
    held_ = noSource;
  }
  // A key held on a source that was shut out, pressed after the one that
  // repeats, is pressed now.
  takesOver_ = noSource;
  std::uint64_t latest = held_ == noSource ? 0 : sources_[held_].pressed;
  for (std::size_t s = 0; s < sources_.size(); ++s) {
    const Source& source = sources_[s];
    if (source.down.empty() || source.given || source.stale || !feeds(s) || source.pressed <= latest) continue;
    takesOver_ = s;
    latest = source.pressed;
  }
}

bool KeyFeed::deliver(const std::string& key, std::vector<std::string>& keys) {
  if (paused_) {
    paused_ = false;
    if (actsThroughPause(key)) keys.push_back(key);
    return true;
  }
  keys.push_back(key);
  return false;
}

void KeyFeed::translate(std::size_t source, std::vector<std::string>& keys, std::size_t from) const {
  if (source != noSource && sources_[source].player != 0) return;
  for (std::size_t k = from; k < keys.size(); ++k) keys[k] = ownKeys_.translate(keys[k], keyWait_);
}

bool KeyFeed::press(std::size_t source, const std::string& key, std::int64_t nowUs, std::vector<std::string>& keys) {
  if (key.empty() || source >= sources_.size()) return false;
  const std::size_t from = keys.size();
  const bool ended = pressOn(source, key, nowUs, keys);
  translate(source, keys, from);
  return ended;
}

bool KeyFeed::pressOn(std::size_t source, const std::string& key, std::int64_t nowUs, std::vector<std::string>& keys) {
  // Not held on in the pause: its end is a press of its own.
  if (paused_) return deliver(key, keys);
  Source& from = sources_[source];
  // A press of the key already held (a repeat from the desktop) adds nothing.
  if (from.down == key) return false;
  from.down = key;
  from.stale = false;
  from.pressed = ++presses_;
  from.given = feeds(source);
  if (!from.given) return false;
  if (takesOver_ != noSource && sources_[takesOver_].pressed < from.pressed) takesOver_ = noSource;
  // The same key from another source goes on repeating from its first press.
  if (repeat_.heldKey() != key) repeat_.press(key, nowUs, keys);
  held_ = source;
  return false;
}

bool KeyFeed::stroke(const std::string& key, std::vector<std::string>& keys) {
  if (key.empty()) return false;
  const std::size_t from = keys.size();
  const bool ended = deliver(key, keys);
  translate(noSource, keys, from);
  return ended;
}

void KeyFeed::release(std::size_t source, const std::string& key) {
  if (source >= sources_.size() || sources_[source].down != key) return;
  letGo(source);
}

void KeyFeed::letGo(std::size_t source) {
  sources_[source].down.clear();
  sources_[source].given = false;
  sources_[source].stale = false;
  if (held_ == source) {
    repeat_.releaseAll();
    held_ = noSource;
  }
  if (takesOver_ == source) takesOver_ = noSource;
}

void KeyFeed::releaseAll(std::size_t source) {
  if (source < sources_.size()) letGo(source);
}

void KeyFeed::releaseAll() {
  for (std::size_t s = 0; s < sources_.size(); ++s) letGo(s);
}

void KeyFeed::due(std::int64_t nowUs, std::vector<std::string>& keys) {
  if (paused_) return;
  const std::size_t from = keys.size();
  if (takesOver_ != noSource) {
    Source& source = sources_[takesOver_];
    source.given = true;
    if (repeat_.heldKey() != source.down) repeat_.press(source.down, nowUs, keys);
    held_ = takesOver_;
    takesOver_ = noSource;
  }
  repeat_.due(nowUs, keys);
  translate(held_, keys, from);
}

std::int64_t KeyFeed::nextDueUs() const {
  if (paused_) return -1;
  if (takesOver_ != noSource) return 0;
  return repeat_.nextDueUs();
}

void KeyFeed::pause() {
  paused_ = true;
  releaseAll();
}

}  // namespace qx
