// The key feed.
#include "platform/key_feed.h"

namespace qx {

// Gathers the keystrokes of several sources into the caller's list, with one repeater for each
// source, found by its index. Outside the pause a press goes to its source's repeater, which due
// polls later; in the pause it goes through deliver, which clears the flag.
KeyFeed::KeyFeed(std::size_t sources, KeyRepeatRate rate) : repeats_(sources, KeyRepeat(rate)) {}

void KeyFeed::setRate(KeyRepeatRate rate) {
  for (KeyRepeat& repeat : repeats_) repeat.setRate(rate);
}

bool KeyFeed::deliver(const std::string& key, std::vector<std::string>& keys) {
  if (paused_) {
    // Cleared before the key is judged, so a dropped key ends the pause too.
    paused_ = false;
    if (actsThroughPause(key)) keys.push_back(key);
    return true;
  }
  keys.push_back(key);
  return false;
}

bool KeyFeed::press(std::size_t source, const std::string& key, std::int64_t nowUs, std::vector<std::string>& keys) {
  // Tested ahead of the pause, so an empty key or an unknown source leaves the pause standing.
  if (key.empty() || source >= repeats_.size()) return false;
  // Not held on in the pause: its end is a press of its own.
  if (paused_) return deliver(key, keys);
  repeats_[source].press(key, nowUs, keys);
  return false;
}

bool KeyFeed::stroke(const std::string& key, std::vector<std::string>& keys) {
  if (key.empty()) return false;
  return deliver(key, keys);
}

void KeyFeed::release(std::size_t source, const std::string& key) {
  if (source < repeats_.size()) repeats_[source].release(key);
}

void KeyFeed::releaseAll(std::size_t source) {
  if (source < repeats_.size()) repeats_[source].releaseAll();
}

void KeyFeed::releaseAll() {
  for (KeyRepeat& repeat : repeats_) repeat.releaseAll();
}

void KeyFeed::due(std::int64_t nowUs, std::vector<std::string>& keys) {
  if (paused_) return;
  for (KeyRepeat& repeat : repeats_) repeat.due(nowUs, keys);
}

std::int64_t KeyFeed::nextDueUs() const {
  std::int64_t next = -1;
  if (paused_) return next;
  for (const KeyRepeat& repeat : repeats_) {
    const std::int64_t due = repeat.nextDueUs();
    // A negative time means no repeat and must not win the minimum: -1, 500 and 300 give 300.
    if (due >= 0 && (next < 0 || due < next)) next = due;
  }
  return next;
}

void KeyFeed::pause() {
  paused_ = true;
  releaseAll();
}

}  // namespace qx
