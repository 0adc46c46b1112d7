// The window's input: key and text events through the key table, controllers, the held-key rule.
#include "hosts/sdl/sdl_input.h"

#include "platform/keyboard.h"

namespace qx::sdl {

namespace {

// The stick's dead zone, with a little hysteresis.
constexpr int stickOn = 16'000;
constexpr int stickOff = 12'000;

}  // namespace

SdlInput::SdlInput(Target& target, KeyRepeatRate rate) : target_(target), keyRepeat_(rate) {
  for (KeyRepeat& repeat : padRepeats_) repeat.setRate(rate);
}

void SdlInput::open() { started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0; }

void SdlInput::close() {
  for (Pad& pad : pads_) {
    if (pad.controller != nullptr) SDL_GameControllerClose(pad.controller);
    pad = Pad{};
  }
  if (started_) {
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    started_ = false;
  }
}

bool SdlInput::handleEvent(const SDL_Event& event, std::int64_t nowUs) {
  switch (event.type) {
    case SDL_KEYDOWN: return keyDown(event.key, nowUs);
    case SDL_KEYUP: keyUp(event.key); return false;
    case SDL_TEXTINPUT: return text(event.text.text, nowUs);
    case SDL_CONTROLLERDEVICEADDED: padAdded(event.cdevice.which); return false;
    case SDL_CONTROLLERDEVICEREMOVED: padRemoved(event.cdevice.which); return false;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      padButton(event.cbutton.which, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN, nowUs);
      return event.type == SDL_CONTROLLERBUTTONDOWN;
    case SDL_CONTROLLERAXISMOTION: padAxis(event.caxis.which, event.caxis.axis, event.caxis.value, nowUs); return true;
    default: return false;
  }
}

// ---- Keystrokes, the held-key rule and the pause ------------------------------------

void SdlInput::deliver(const std::string& key) {
  if (paused_) {
    // The keystroke that ends a pause is dropped, but F1 and F8 act.
    paused_ = false;
    target_.pauseEnded();
    if (!actsThroughPause(key)) return;
  }
  target_.keystroke(key);
}

void SdlInput::press(KeyRepeat& repeat, const std::string& key, std::int64_t nowUs) {
  if (paused_) {
    // Not held on: the pause's end is a press of its own.
    deliver(key);
    return;
  }
  repeatKeys_.clear();
  repeat.press(key, nowUs, repeatKeys_);
  for (const std::string& k : repeatKeys_) deliver(k);
}

void SdlInput::deliverRepeats(std::int64_t nowUs) {
  if (paused_) return;
  for (KeyRepeat* repeat : {&keyRepeat_, &padRepeats_[0], &padRepeats_[1]}) {
    if (repeat->nextDueUs() < 0 || repeat->nextDueUs() > nowUs) continue;
    repeatKeys_.clear();
    repeat->due(nowUs, repeatKeys_);
    for (const std::string& key : repeatKeys_) deliver(key);
  }
}

std::int64_t SdlInput::nextRepeatUs() const {
  std::int64_t next = -1;
  for (const KeyRepeat* repeat : {&keyRepeat_, &padRepeats_[0], &padRepeats_[1]}) {
    const std::int64_t due = repeat->nextDueUs();
    if (due >= 0 && (next < 0 || due < next)) next = due;
  }
  return next;
}

void SdlInput::releaseAll() {
  keyRepeat_.releaseAll();
  heldKeys_.clear();
  for (KeyRepeat& repeat : padRepeats_) repeat.releaseAll();
}

void SdlInput::pause() {
  paused_ = true;
  releaseAll();
}

// ---- The keyboard ------------------------------------------------------------------

bool SdlInput::keyDown(const SDL_KeyboardEvent& key, std::int64_t nowUs) {
  // The desktop's repeats are not the reference keyboard's: the held-key rule
  // makes them, and the text the desktop sends with its repeat is dropped.
  if (key.repeat != 0) {
    textAllowed_ = false;
    return false;
  }
  const KeyDown down = mapKeyDown(key.keysym.sym, key.keysym.scancode, key.keysym.mod);
  if (down.modifierOnly) return false;
  textAllowed_ = down.textAllowed;
  textKey_ = SDL_SCANCODE_UNKNOWN;
  switch (down.action) {
    case KeyAction::toggleFullScreen:
    case KeyAction::screenshot:
    case KeyAction::toggleSound: target_.windowKey(down.action); return false;
    case KeyAction::pause: target_.windowKey(down.action); return true;
    case KeyAction::key:
      heldKeys_[key.keysym.scancode] = down.key;
      press(keyRepeat_, down.key, nowUs);
      return true;
    case KeyAction::none:
      if (paused_) {
        // A character key ends the pause; its character is dropped.
        paused_ = false;
        target_.pauseEnded();
        textAllowed_ = false;
      } else {
        textKey_ = key.keysym.scancode;
      }
      return true;
  }
  return false;
}

void SdlInput::keyUp(const SDL_KeyboardEvent& key) {
  const auto held = heldKeys_.find(key.keysym.scancode);
  if (held == heldKeys_.end()) return;
  keyRepeat_.release(held->second);
  heldKeys_.erase(held);
}

bool SdlInput::text(const char* text, std::int64_t nowUs) {
  if (!textAllowed_) return false;
  const std::vector<std::string> keystrokes = mapTextInput(text);
  if (keystrokes.size() == 1 && textKey_ != SDL_SCANCODE_UNKNOWN) {
    // One character of one key: held, it repeats.
    heldKeys_[textKey_] = keystrokes[0];
    press(keyRepeat_, keystrokes[0], nowUs);
  } else {
    for (const std::string& key : keystrokes) deliver(key);
  }
  textKey_ = SDL_SCANCODE_UNKNOWN;
  return true;
}

// ---- Controllers -------------------------------------------------------------------

void SdlInput::padAdded(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  if (padPlayer(id) != 0) return;
  for (Pad& pad : pads_) {
    if (pad.controller != nullptr) continue;
    pad.controller = SDL_GameControllerOpen(deviceIndex);
    if (pad.controller == nullptr) return;
    pad.id = id;
    return;
  }
}

void SdlInput::padRemoved(SDL_JoystickID id) {
  const int player = padPlayer(id);
  if (player == 0) return;
  Pad& pad = pads_[static_cast<std::size_t>(player - 1)];
  SDL_GameControllerClose(pad.controller);
  pad = Pad{};
  padRepeats_[static_cast<std::size_t>(player - 1)].releaseAll();
  // A controller that was waiting for a free place takes it.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) padAdded(i);
}

int SdlInput::padPlayer(SDL_JoystickID id) const {
  for (std::size_t i = 0; i < pads_.size(); ++i) {
    if (pads_[i].controller != nullptr && pads_[i].id == id) return static_cast<int>(i) + 1;
  }
  return 0;
}

void SdlInput::padButton(SDL_JoystickID id, Uint8 button, bool down, std::int64_t nowUs) {
  const int player = padPlayer(id);
  if (player == 0) return;
  Pad& pad = pads_[static_cast<std::size_t>(player - 1)];
  PaddleMove direction;
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: direction = PaddleMove::left; break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: direction = PaddleMove::right; break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: direction = PaddleMove::up; break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: direction = PaddleMove::down; break;
    case SDL_CONTROLLER_BUTTON_START:
      if (down) deliver(std::string(1, keys::escape));
      return;
    default: return;
  }
  pad.dpad[static_cast<std::size_t>(direction)] = down;
  padUpdate(player, direction, nowUs);
}

void SdlInput::padAxis(SDL_JoystickID id, Uint8 axis, Sint16 value, std::int64_t nowUs) {
  const int player = padPlayer(id);
  if (player == 0) return;
  Pad& pad = pads_[static_cast<std::size_t>(player - 1)];
  PaddleMove negative;
  PaddleMove positive;
  if (axis == SDL_CONTROLLER_AXIS_LEFTX) {
    negative = PaddleMove::left;
    positive = PaddleMove::right;
  } else if (axis == SDL_CONTROLLER_AXIS_LEFTY) {
    negative = PaddleMove::up;
    positive = PaddleMove::down;
  } else {
    return;
  }
  auto set = [&](PaddleMove direction, bool beyond, bool within) {
    bool& held = pad.stick[static_cast<std::size_t>(direction)];
    const bool was = held;
    if (!held && beyond) held = true;
    if (held && within) held = false;
    if (held != was) padUpdate(player, direction, nowUs);
  };
  set(negative, value<-stickOn, value> - stickOff);
  set(positive, value > stickOn, value < stickOff);
}

void SdlInput::padUpdate(int player, PaddleMove direction, std::int64_t nowUs) {
  Pad& pad = pads_[static_cast<std::size_t>(player - 1)];
  const auto d = static_cast<std::size_t>(direction);
  const bool held = pad.dpad[d] || pad.stick[d];
  if (held == pad.held[d]) return;
  pad.held[d] = held;
  KeyRepeat& repeat = padRepeats_[static_cast<std::size_t>(player - 1)];
  if (held) {
    press(repeat, paddleMoveKey(player, direction), nowUs);
  } else {
    repeat.release(paddleMoveKey(player, direction));
  }
}

}  // namespace qx::sdl
