// The key feed: a host's keystrokes from all its input sources, by the held-key rule, and its pause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/key_wait.h"
#include "platform/keyboard.h"
#include "platform/services/key_repeat.h"
#include "platform/services/own_keys.h"

namespace qx {

// A host reports presses and releases from each of its sources (its keyboard,
// each controller or on-screen pad); the feed hands back the keystrokes for the
// keyboard (platform/keyboard.h), the press at once and the repeats when due.
// The held-key rule holds over all sources together, as on the one keyboard
// the game was made for: only the key pressed last repeats.
//
// A source may belong to one player (that player's controller or pad). Such a
// source feeds the game only in play and only while its player may move
// (the host tells the feed the moment, setKeyWait): a pad resting under a
// thumb neither types at a prompt nor crowds out the moving player's keys. Its
// key still held when its player's turn comes is pressed then.
//
// While the host pauses, the next keystroke from any source ends the pause and
// is dropped, but F1 and F8 go on to act (actsThroughPause); it is not held on,
// so it does not repeat. Held keys are let go when the pause begins: keys that
// go up while nobody looks are never reported.
class KeyFeed {
 public:
  explicit KeyFeed(std::size_t sources, KeyRepeatRate rate = KeyRepeatRate::reference);

  void setRate(KeyRepeatRate rate);
  // source belongs to player (1 or 2), or to nobody in particular (0, the default).
  void setOwner(std::size_t source, int player);
  // What the game waits for now (Host::keyWaitChanged).
  void setKeyWait(KeyWait kind);
  // The players' own keys: in play, a keystroke of one from a source that
  // belongs to nobody (the keyboard) is handed out as the game's key.
  void setOwnKeys(const OwnKeys& keys) { ownKeys_ = keys; }

  // key went down on source at nowUs: its keystroke is added to keys, and it
  // repeats while held, unless its source may not feed the game now. True
  // when it ended the pause. An empty key, or a source the feed does not
  // have, does nothing.
  bool press(std::size_t source, const std::string& key, std::int64_t nowUs, std::vector<std::string>& keys);
  // A keystroke that does not repeat (one of several characters of text, a
  // button that gives a key once): added to keys. True when it ended the pause.
  bool stroke(const std::string& key, std::vector<std::string>& keys);
  // key went up on source; its repeats stop.
  void release(std::size_t source, const std::string& key);
  // Everything of source went up (a device gone), or of every source (the focus lost).
  void releaseAll(std::size_t source);
  void releaseAll();

  // Adds to keys the repeats due by nowUs (and the press of a held key whose
  // player's turn came); none in the pause.
  void due(std::int64_t nowUs, std::vector<std::string>& keys);
  // When the next keystroke of due() is, for a host's sleep; -1 when none is.
  std::int64_t nextDueUs() const;

  // The host pauses: every held key is let go, and the next keystroke ends the pause.
  void pause();
  // The host ended the pause itself (a tap on the page, a key whose character is dropped).
  void resume() { paused_ = false; }
  bool paused() const { return paused_; }
  // Whether key, coming now, would end the pause and be dropped.
  bool drops(const std::string& key) const { return paused_ && !actsThroughPause(key); }

 private:
  static constexpr std::size_t noSource = static_cast<std::size_t>(-1);

  struct Source {
    int player = 0;
    // The key pressed last on it that is still down, when it came (a count
    // of presses) and whether it reached the game.
    std::string down;
    std::uint64_t pressed = 0;
    bool given = false;
    // Down when the moment changed: it waits for a press of its own.
    bool stale = false;
  };

  bool pressOn(std::size_t source, const std::string& key, std::int64_t nowUs, std::vector<std::string>& keys);
  // Whether source may feed the game now.
  bool feeds(std::size_t source) const;
  // A keystroke for the keyboard, unless it ends the pause and is dropped. True when it ended the pause.
  bool deliver(const std::string& key, std::vector<std::string>& keys);
  void letGo(std::size_t source);
  // The keystrokes from keys[from] on as the game is given them, when they come from source.
  void translate(std::size_t source, std::vector<std::string>& keys, std::size_t from) const;

  std::vector<Source> sources_;
  KeyRepeat repeat_;
  // The source of the key that repeats, and one whose held key is pressed at the next due().
  std::size_t held_ = noSource;
  std::size_t takesOver_ = noSource;
  std::uint64_t presses_ = 0;
  KeyWait keyWait_ = KeyWait::none;
  OwnKeys ownKeys_;
  bool paused_ = false;
};

}  // namespace qx
