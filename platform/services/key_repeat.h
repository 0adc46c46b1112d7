// The held-key rule: when a held key or pad direction repeats, the same on every host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// The reference keyboard's typematic settings: its default, and the fastest it allowed.
enum class KeyRepeatRate { reference = 0, fast = 1 };

struct KeyRepeatTiming {
  // From the press to the first repeat.
  std::int64_t delayUs = 0;
  // Repeats in ten seconds, so that 10.9 a second stays a whole number.
  std::int64_t repeatsPer10s = 0;
};

inline constexpr KeyRepeatTiming keyRepeatTiming(KeyRepeatRate rate) {
  return rate == KeyRepeatRate::fast ? KeyRepeatTiming{250'000, 300} : KeyRepeatTiming{500'000, 109};
}

// The setting's words, as settings files and pages spell them.
const char* keyRepeatRateName(KeyRepeatRate rate);
// The rate a word names; false when it names none.
bool parseKeyRepeatRate(const std::string& word, KeyRepeatRate& rate);

// One keyboard, controller or on-screen pad. As on the reference keyboard, only
// the key pressed last repeats: a new press takes over, and releasing any other
// key leaves it repeating. Hosts report presses and releases only; repeats the
// desktop or browser makes are ignored by not being reported.
class KeyRepeat {
 public:
  explicit KeyRepeat(KeyRepeatRate rate = KeyRepeatRate::reference) : timing_(keyRepeatTiming(rate)) {}

  void setRate(KeyRepeatRate rate) { timing_ = keyRepeatTiming(rate); }

  // key went down at nowUs: its keystroke is added to keys, and it repeats from now on.
  // A press of the key already held (a repeat from the desktop) adds nothing.
  void press(const std::string& key, std::int64_t nowUs, std::vector<std::string>& keys);
  // key went up; repeats of it stop.
  void release(const std::string& key);
  // Everything went up (focus lost, device gone).
  void releaseAll() { held_.clear(); }
  // Adds to keys the repeats due by nowUs. After a stall it gives one, not a burst.
  void due(std::int64_t nowUs, std::vector<std::string>& keys);
  // When the next repeat is due, or -1 when nothing is held.
  std::int64_t nextDueUs() const;
  const std::string& heldKey() const { return held_; }

 private:
  std::int64_t repeatTimeUs(std::int64_t n) const;

  KeyRepeatTiming timing_;
  std::string held_;
  std::int64_t pressedUs_ = 0;
  // Repeats of the held key given so far.
  std::int64_t repeats_ = 0;
};

}  // namespace qx
