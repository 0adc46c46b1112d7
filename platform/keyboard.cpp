// The type-ahead queue and the event keys with their armed / suspended / off states.
#include "platform/keyboard.h"

#include <algorithm>
#include <utility>

namespace qx {

namespace {

bool isEventKeyString(const std::string& key, EventKey event) {
  const int scan = event == EventKey::f1 ? keys::f1Scan : keys::f8Scan;
  return key == scanKey(scan);
}

}  // namespace

void Keyboard::press(const std::string& key) {
  for (const EventKey event : {EventKey::f1, EventKey::f8}) {
    Event& e = events_[index(event)];
    if (e.state != EventKeyState::off && isEventKeyString(key, event)) {
      e.pending = true;
      eventPressed_ = true;
      afterEvent_ = 0;
      return;
    }
  }
  if (queue_.size() >= typeAheadCapacity) return;
  queue_.push_back(key);
  if (eventPressed_) ++afterEvent_;
}

std::string Keyboard::poll() {
  if (queue_.empty()) return {};
  std::string key = std::move(queue_.front());
  queue_.pop_front();
  afterEvent_ = std::min(afterEvent_, queue_.size());
  return key;
}

void Keyboard::dropTypedBeforeEvent() {
  while (queue_.size() > afterEvent_) queue_.pop_front();
  eventPressed_ = false;
}

void Keyboard::arm(EventKey key, std::function<void()> handler) {
  Event& e = events_[index(key)];
  e.state = EventKeyState::armed;
  e.handler = std::move(handler);
}

void Keyboard::checkPoint() {
  if (holdDepth_ > 0) return;
  // F8 ends the program, so it goes first; it also acts during F1's handler.
  for (const EventKey key : {EventKey::f8, EventKey::f1}) {
    Event& e = events_[index(key)];
    if (e.pending && e.state == EventKeyState::armed) run(e);
  }
}

Keyboard::Saved Keyboard::save() const {
  Saved saved;
  for (const std::string& key : queue_) saved.typed[saved.count++] = key;
  saved.afterEvent = afterEvent_;
  saved.eventPressed = eventPressed_;
  saved.holdDepth = holdDepth_;
  for (std::size_t i = 0; i < 2; ++i) {
    saved.states[i] = events_[i].state;
    saved.pending[i] = events_[i].pending;
  }
  return saved;
}

void Keyboard::restore(const Saved& saved) {
  queue_.clear();
  for (std::size_t i = 0; i < saved.count; ++i) queue_.push_back(saved.typed[i]);
  afterEvent_ = saved.afterEvent;
  eventPressed_ = saved.eventPressed;
  holdDepth_ = saved.holdDepth;
  for (std::size_t i = 0; i < 2; ++i) {
    events_[i].state = saved.states[i];
    events_[i].pending = saved.pending[i];
  }
}

void Keyboard::run(Event& event) {
  // The key is suspended while its handler runs and armed again when the
  // handler returns or abandons the interrupted work by unwinding.
  struct Rearm {
    Event& event;
    ~Rearm() { event.state = EventKeyState::armed; }
  };
  event.pending = false;
  event.state = EventKeyState::suspended;
  Rearm rearm{event};
  event.handler();
}

}  // namespace qx
