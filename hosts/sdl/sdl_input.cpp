// The window's input: key and text events through the key table, and controllers, into the key feed.
#include "hosts/sdl/sdl_input.h"

#include "platform/keyboard.h"
#include "platform/services/own_keys.h"

namespace qx::sdl {

namespace {

// The stick's dead zone, with a little hysteresis.
constexpr int stickOn = 16'000;
// Between the two thresholds a direction keeps the state it had: a stick pushed to 17000 counts as
// held, still does at 13000, and lets go only below 12000.
constexpr int stickOff = 12'000;

// The keyboard's source in the key feed; controller n is source n.
constexpr std::size_t keyboardSource = 0;

}  // namespace

SdlInput::SdlInput(Target& target, KeyRepeatRate rate) : target_(target), feed_(1 + padPlayers, rate) { padsFor(0); }

// A player whose words cannot be read is skipped and gets no entry in the set. The set is built
// whole before the feed sees it, and the reason for a refusal is dropped here.
void SdlInput::useOwnKeys(const std::string& player1, const std::string& player2) {
  OwnKeys own;
  for (const int player : {1, 2}) {
    PaddleKeyStrings keys;
    PaddleKeyStrings game;
    std::string written;
    std::string why;
    if (!readOwnKeys(player == 1 ? player1 : player2, keys, written, why)) continue;
    for (std::size_t move = 0; move < game.size(); ++move) {
      game[move] = paddleMoveKey(player, static_cast<PaddleMove>(move));
    }
    own.set(player, keys, game);
  }
  feed_.setOwnKeys(own);
}

// The keyboard's source 0 is left out, so its owner does not change here. padsFor(2) gives both
// controllers to player 2; padsFor(0) gives controller 1 to player 1 and controller 2 to player 2.
void SdlInput::padsFor(int player) {
  // Controller n is player n's, or every one this side's: it steers only in that player's turn.
  for (int pad = 1; pad <= padPlayers; ++pad) feed_.setOwner(static_cast<std::size_t>(pad), player != 0 ? player : pad);
}

// A failed start is only remembered, so that close() does not quit a subsystem that was never
// started.
void SdlInput::open() { started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0; }

// The controllers are closed while their subsystem still runs. Places and flag are reset, so the
// destructor may call this again after an explicit close.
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

void SdlInput::handOn(bool pauseEnded) {
  if (pauseEnded) target_.pauseEnded();
  // keys_ is walked while the target is called, so keystroke() must not lead back into press(),
  // stroke() or deliverRepeats(), which clear it.
  for (const std::string& key : keys_) target_.keystroke(key);
}

// keys_ is a buffer shared by press(), stroke() and deliverRepeats(). Each clears it first, or the
// strokes of the call before would be delivered again.
void SdlInput::press(std::size_t source, const std::string& key, std::int64_t nowUs) {
  keys_.clear();
  handOn(feed_.press(source, key, nowUs, keys_));
}

void SdlInput::stroke(const std::string& key) {
  keys_.clear();
  handOn(feed_.stroke(key, keys_));
}

void SdlInput::deliverRepeats(std::int64_t nowUs) {
  keys_.clear();
  feed_.due(nowUs, keys_);
  handOn(false);
}

std::int64_t SdlInput::nextRepeatUs() const { return feed_.nextDueUs(); }

// The controllers' own held flags stay set. A direction still pushed therefore makes no new press
// until it has been let go and pushed again.
void SdlInput::releaseAll() {
  feed_.releaseAll();
  heldKeys_.clear();
}

void SdlInput::pause() {
  feed_.pause();
  heldKeys_.clear();
}

// ---- The keyboard ------------------------------------------------------------------

bool SdlInput::keyDown(const SDL_KeyboardEvent& key, std::int64_t nowUs) {
  // The desktop's repeats are not the reference keyboard's: the held-key rule
  // makes them, and the text the desktop sends with its repeat is dropped.
  if (key.repeat != 0) {
    // Stays off until the next fresh key that is not a bare modifier.
    textAllowed_ = false;
    return false;
  }
  const KeyDown down = mapKeyDown(key.keysym.sym, key.keysym.scancode, key.keysym.mod);
  // Leaves before the text state is touched, so a Shift pressed between a character key and its
  // text does not disturb the pairing.
  if (down.modifierOnly) return false;
  textAllowed_ = down.textAllowed;
  // Forgets an earlier character key whose text never came, or later text would be booked to the
  // wrong key.
  textKey_ = SDL_SCANCODE_UNKNOWN;
  switch (down.action) {
    case KeyAction::toggleFullScreen:
    case KeyAction::screenshot:
    case KeyAction::toggleSound: target_.windowKey(down.action); return false;
    case KeyAction::pause: target_.windowKey(down.action); return true;
    case KeyAction::key:
      heldKeys_[key.keysym.scancode] = down.key;
      press(keyboardSource, down.key, nowUs);
      return true;
    case KeyAction::none:
      if (feed_.paused()) {
        // A character key ends the pause; its character is dropped.
        feed_.resume();
        // No keystroke passes through the feed here, so handOn() cannot report the pause's end and
        // the target is told directly.
        target_.pauseEnded();
        textAllowed_ = false;
      } else {
        textKey_ = key.keysym.scancode;
      }
      return true;
  }
  return false;
}

// The release uses the keystroke stored at the press, not a new mapping: a modifier let go in
// between could map the same key to another string and leave the first one held in the feed.
void SdlInput::keyUp(const SDL_KeyboardEvent& key) {
  const auto held = heldKeys_.find(key.keysym.scancode);
  if (held == heldKeys_.end()) return;
  feed_.release(keyboardSource, held->second);
  heldKeys_.erase(held);
}

bool SdlInput::text(const char* text, std::int64_t nowUs) {
  if (!textAllowed_) return false;
  const std::vector<std::string> keystrokes = mapTextInput(text);
  // Text of several characters, or text with no key waiting for it, has no single key whose
  // release could stop a repeat, so it goes out as plain strokes.
  if (keystrokes.size() == 1 && textKey_ != SDL_SCANCODE_UNKNOWN) {
    // One character of one key: held, it repeats.
    heldKeys_[textKey_] = keystrokes[0];
    press(keyboardSource, keystrokes[0], nowUs);
  } else {
    for (const std::string& key : keystrokes) stroke(key);
  }
  // One key press claims one text event; a second one is treated as text without a key.
  textKey_ = SDL_SCANCODE_UNKNOWN;
  return true;
}

// ---- Controllers -------------------------------------------------------------------

void SdlInput::padAdded(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  // The same device can be offered twice, as padRemoved() goes through all those connected,
  // including the ones already open.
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
  // The place has just been wiped, so padUpdate() would see no change to release; the feed must be
  // told for the whole source.
  feed_.releaseAll(static_cast<std::size_t>(player));
  // A controller that was waiting for a free place takes it.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) padAdded(i);
}

// The result is the place counted from 1, which also serves as the feed's source and as the player
// whose paddle keys are sent; 0 means the controller has no place.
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
    default: {
      PadButton pressed = PadButton::a;
      if (down && padButtonOf(button, pressed)) padPress(pressed);
      return;
    }
  }
  // Outside play the d-pad's directions are buttons (the speed's digit).
  if (down && !isPlay(keyWait_)) {
    // Indexed by the value of PaddleMove, so the order here must follow that enum's.
    constexpr PadButton buttons[] = {PadButton::left, PadButton::right, PadButton::up, PadButton::down};
    padPress(buttons[static_cast<std::size_t>(direction)]);
  }
  // Recorded outside play too, so a release still finds its press when the game's wait changes
  // between them.
  pad.dpad[static_cast<std::size_t>(direction)] = down;
  padUpdate(player, direction, nowUs);
}

bool SdlInput::padButtonOf(Uint8 button, PadButton& pressed) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: pressed = PadButton::a; return true;
    case SDL_CONTROLLER_BUTTON_B: pressed = PadButton::b; return true;
    case SDL_CONTROLLER_BUTTON_X: pressed = PadButton::x; return true;
    case SDL_CONTROLLER_BUTTON_Y: pressed = PadButton::y; return true;
    case SDL_CONTROLLER_BUTTON_BACK: pressed = PadButton::back; return true;
    case SDL_CONTROLLER_BUTTON_START: pressed = PadButton::start; return true;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: pressed = PadButton::leftShoulder; return true;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: pressed = PadButton::rightShoulder; return true;
    default: return false;
  }
}

void SdlInput::padPress(PadButton button) {
  const PadPress press = padButtons_.press(button);
  if (press.pause) {
    if (feed_.paused()) {
      feed_.resume();
      target_.pauseEnded();
    } else {
      // Pausing is left to the target, while ending a pause is done here.
      target_.windowKey(KeyAction::pause);
    }
    return;
  }
  for (const std::string& key : press.keys) stroke(key);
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
    // Only a change goes on, so the stream of motion events from a stick held over makes one
    // press.
    if (held != was) padUpdate(player, direction, nowUs);
  };
  set(negative, value<-stickOn, value> - stickOff);
  set(positive, value > stickOn, value < stickOff);
}

void SdlInput::padUpdate(int player, PaddleMove direction, std::int64_t nowUs) {
  Pad& pad = pads_[static_cast<std::size_t>(player - 1)];
  const auto d = static_cast<std::size_t>(direction);
  // D-pad and stick share one held state: with left on both, letting go of one releases nothing
  // until the other is let go as well.
  const bool held = pad.dpad[d] || pad.stick[d];
  if (held == pad.held[d]) return;
  pad.held[d] = held;
  const auto source = static_cast<std::size_t>(player);
  if (held) {
    press(source, paddleMoveKey(player, direction), nowUs);
  } else {
    feed_.release(source, paddleMoveKey(player, direction));
  }
}

}  // namespace qx::sdl
