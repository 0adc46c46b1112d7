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

void Keyboard::takeStateOf(const Keyboard& saved) {
  std::function<void()> handlers[2] = {std::move(events_[0].handler), std::move(events_[1].handler)};
  queue_ = saved.queue_;
  afterEvent_ = saved.afterEvent_;
  eventPressed_ = saved.eventPressed_;
  holdDepth_ = saved.holdDepth_;
  for (std::size_t i = 0; i < 2; ++i) {
    events_[i].state = saved.events_[i].state;
    events_[i].pending = saved.events_[i].pending;
    events_[i].handler = std::move(handlers[i]);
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
