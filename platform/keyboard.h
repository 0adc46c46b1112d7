// The keyboard: the type-ahead queue of key strings and the two event keys F1 and F8.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>

namespace qx {

// Key strings: one character, or character 0 followed by the scan code.
inline std::string scanKey(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }
// The reference keyboard's scan codes of the keys without a character, and the
// codes of the keys whose character is a control code.
namespace keys {
inline constexpr int f1Scan = 59;  // F1 to F10 are 59 to 68
inline constexpr int f8Scan = 66;
inline constexpr int homeScan = 71;
inline constexpr int upScan = 72;
inline constexpr int pageUpScan = 73;
inline constexpr int cursorLeftScan = 75;
inline constexpr int cursorRightScan = 77;
inline constexpr int endScan = 79;
inline constexpr int downScan = 80;
inline constexpr int pageDownScan = 81;
inline constexpr int insertScan = 82;
inline constexpr int deleteScan = 83;
inline constexpr int functionKeyScan(int n) { return f1Scan + n - 1; }
inline constexpr char backspace = 8;
inline constexpr char tab = 9;
inline constexpr char enter = 13;
inline constexpr char escape = 27;
inline constexpr char space = 32;
}  // namespace keys

enum class EventKey { f1 = 0, f8 = 1 };

// A pause (the Pause key, or a host's own pause while nobody looks) ends at the
// next keystroke, which is dropped; F1 and F8 are never dropped: they end the
// pause and go on to act.
inline bool actsThroughPause(const std::string& key) {
  return key == scanKey(keys::f1Scan) || key == scanKey(keys::f8Scan);
}
enum class EventKeyState { off = 0, armed = 1, suspended = 2 };

class Keyboard {
 public:
  static constexpr std::size_t typeAheadCapacity = 15;

  // A keystroke from the host. An armed event key is taken out of the stream
  // and remembered; anything else joins the queue unless it is full.
  void press(const std::string& key);

  // The next waiting key string, or "" when none waits.
  std::string poll();
  // Discard every waiting keystroke.
  void flush() {
    queue_.clear();
    afterEvent_ = 0;
    eventPressed_ = false;
  }
  // Discard the waiting keystrokes typed before the last press of F1 or F8
  // (all of them when neither came since the queue was last emptied): what
  // was typed for the moment that ends, not for the one that follows.
  void dropTypedBeforeEvent();
  // A moment begins (play): an F1 or F8 pressed before it no longer marks its keystrokes.
  void beginMoment() {
    afterEvent_ = 0;
    eventPressed_ = false;
  }
  std::size_t waiting() const { return queue_.size(); }

  // From now on a press of this key runs handler at the next check point.
  void arm(EventKey key, std::function<void()> handler);
  EventKeyState state(EventKey key) const { return events_[index(key)].state; }
  bool pending(EventKey key) const { return events_[index(key)].pending; }

  // Run the handler of a remembered event key press (F8 before F1), unless
  // events are held or that key is suspended while its handler runs.
  void checkPoint();

  // What it holds (its keystrokes, the event keys' states), and back to that, the handlers armed here kept.
  struct Saved {
    std::array<std::string, typeAheadCapacity> typed;
    std::size_t count = 0;
    std::size_t afterEvent = 0;
    bool eventPressed = false;
    int holdDepth = 0;
    std::array<EventKeyState, 2> states{};
    std::array<bool, 2> pending{};
  };
  Saved save() const;
  void restore(const Saved& saved);

  // While held (nested), no event is acted on; presses are still remembered.
  void holdEvents() { ++holdDepth_; }
  void releaseEvents() { --holdDepth_; }

 private:
  struct Event {
    EventKeyState state = EventKeyState::off;
    bool pending = false;
    std::function<void()> handler;
  };
  static std::size_t index(EventKey key) { return static_cast<std::size_t>(key); }
  void run(Event& event);

  std::deque<std::string> queue_;
  // How many of the waiting keystrokes (the last ones) came after F1 or F8, once either came.
  std::size_t afterEvent_ = 0;
  bool eventPressed_ = false;
  Event events_[2];
  int holdDepth_ = 0;
};

}  // namespace qx
