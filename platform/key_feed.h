// The key feed: a host's keystrokes from all its input sources, by the held-key rule, and its pause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/key_repeat.h"
#include "platform/keyboard.h"

namespace qx {

// A host reports presses and releases from each of its sources (its keyboard,
// each controller or on-screen pad); the feed hands back the keystrokes for the
// keyboard (platform/keyboard.h), the press at once and the repeats when due.
// Each source has its own held-key rule, so each repeats only its last key.
//
// While the host pauses, the next keystroke from any source ends the pause and
// is dropped, but F1 and F8 go on to act (actsThroughPause); it is not held on,
// so it does not repeat. Held keys are let go when the pause begins: keys that
// go up while nobody looks are never reported.
class KeyFeed {
 public:
  explicit KeyFeed(std::size_t sources, KeyRepeatRate rate = KeyRepeatRate::reference);

  void setRate(KeyRepeatRate rate);

  // key went down on source at nowUs: its keystroke is added to keys, and it
  // repeats while held. True when it ended the pause. An empty key, or a
  // source the feed does not have, does nothing.
  bool press(std::size_t source, const std::string& key, std::int64_t nowUs, std::vector<std::string>& keys);
  // A keystroke that does not repeat (one of several characters of text, a
  // button that gives a key once): added to keys. True when it ended the pause.
  bool stroke(const std::string& key, std::vector<std::string>& keys);
  // key went up on source; its repeats stop.
  void release(std::size_t source, const std::string& key);
  // Everything of source went up (a device gone), or of every source (the focus lost).
  void releaseAll(std::size_t source);
  void releaseAll();

  // Adds to keys the repeats due by nowUs, source by source; none in the pause.
  void due(std::int64_t nowUs, std::vector<std::string>& keys);
  // When the next repeat of any source is due, for a host's sleep; -1 when none is.
  std::int64_t nextDueUs() const;

  // The host pauses: every held key is let go, and the next keystroke ends the pause.
  void pause();
  // The host ended the pause itself (a tap on the page, a key whose character is dropped).
  void resume() { paused_ = false; }
  bool paused() const { return paused_; }
  // Whether key, coming now, would end the pause and be dropped.
  bool drops(const std::string& key) const { return paused_ && !actsThroughPause(key); }

 private:
  // A keystroke for the keyboard, unless it ends the pause and is dropped. True when it ended the pause.
  bool deliver(const std::string& key, std::vector<std::string>& keys);

  std::vector<KeyRepeat> repeats_;
  bool paused_ = false;
};

}  // namespace qx
