// The held-key rule.
#include "platform/services/key_repeat.h"

namespace qx {

const char* keyRepeatRateName(KeyRepeatRate rate) { return rate == KeyRepeatRate::fast ? "fast" : "reference"; }

bool parseKeyRepeatRate(const std::string& word, KeyRepeatRate& rate) {
  if (word == "reference") {
    rate = KeyRepeatRate::reference;
  } else if (word == "fast") {
    rate = KeyRepeatRate::fast;
  } else {
    return false;
  }
  return true;
}

void KeyRepeat::press(const std::string& key, std::int64_t nowUs, std::vector<std::string>& keys) {
  if (key.empty() || key == held_) return;
  held_ = key;
  pressedUs_ = nowUs;
  repeats_ = 0;
  keys.push_back(key);
}

void KeyRepeat::release(const std::string& key) {
  if (key == held_) held_.clear();
}

std::int64_t KeyRepeat::repeatTimeUs(std::int64_t n) const {
  // Repeat n (from 1) falls at the delay plus n - 1 whole intervals, each
  // worked out from the press so that rounding never adds up.
  return pressedUs_ + timing_.delayUs + (n - 1) * 10'000'000 / timing_.repeatsPer10s;
}

void KeyRepeat::due(std::int64_t nowUs, std::vector<std::string>& keys) {
  if (held_.empty() || nowUs < repeatTimeUs(repeats_ + 1)) return;
  keys.push_back(held_);
  ++repeats_;
  // Skip the repeats a stall missed: the next one falls after now.
  while (repeatTimeUs(repeats_ + 1) <= nowUs) ++repeats_;
}

std::int64_t KeyRepeat::nextDueUs() const { return held_.empty() ? -1 : repeatTimeUs(repeats_ + 1); }

}  // namespace qx
