// The input of the window host: the keyboard, its text and the controllers, turned into the game's key strings.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hosts/sdl/keymap.h"
#include "input/paddle_keys.h"
#include "platform/key_repeat.h"

namespace qx::sdl {

// The first two controllers each steer one player.
inline constexpr int padPlayers = 2;

// Keys and controllers report presses and releases; repeats come from the
// held-key rule, one for the keyboard and one for each controller, and the
// desktop's own repeats and their text are dropped. In the host's pause the
// next keystroke ends the pause and is dropped, unless it acts through a pause.
class SdlInput {
 public:
  // Where the input goes.
  class Target {
   public:
    virtual ~Target() = default;
    // A keystroke for the game.
    virtual void keystroke(const std::string& key) = 0;
    // A key of the window's own: full screen, F12, F9, Pause.
    virtual void windowKey(KeyAction action) = 0;
    // A keystroke ended the pause.
    virtual void pauseEnded() = 0;
  };

  SdlInput(Target& target, KeyRepeatRate rate);
  SdlInput(const SdlInput&) = delete;
  SdlInput& operator=(const SdlInput&) = delete;
  ~SdlInput() { close(); }

  // Start SDL's controllers (SDL's video already started); close them again.
  void open();
  void close();

  // A keyboard, text or controller event at program time nowUs: true when it
  // was input for the game (or ended a pause).
  bool handleEvent(const SDL_Event& event, std::int64_t nowUs);
  // The repeats due by nowUs.
  void deliverRepeats(std::int64_t nowUs);
  // When the next repeat is due, or -1 when none is.
  std::int64_t nextRepeatUs() const;
  // Every key and direction went up (the focus went away, the window was minimised).
  void releaseAll();

  // The host's pause: held keys start again with their next press, and the next keystroke ends it.
  void pause();
  // The host ended the pause itself.
  void resume() { paused_ = false; }
  bool paused() const { return paused_; }

 private:
  struct Pad {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    std::array<bool, 4> dpad{};
    std::array<bool, 4> stick{};
    std::array<bool, 4> held{};  // either of the two
  };

  bool keyDown(const SDL_KeyboardEvent& key, std::int64_t nowUs);
  void keyUp(const SDL_KeyboardEvent& key);
  bool text(const char* text, std::int64_t nowUs);
  // A key went down: its keystroke now, and repeats while it is held.
  void press(KeyRepeat& repeat, const std::string& key, std::int64_t nowUs);
  void deliver(const std::string& key);

  void padAdded(int deviceIndex);
  void padRemoved(SDL_JoystickID id);
  int padPlayer(SDL_JoystickID id) const;
  void padButton(SDL_JoystickID id, Uint8 button, bool down, std::int64_t nowUs);
  void padAxis(SDL_JoystickID id, Uint8 axis, Sint16 value, std::int64_t nowUs);
  void padUpdate(int player, PaddleMove direction, std::int64_t nowUs);

  Target& target_;
  bool started_ = false;
  bool paused_ = false;
  bool textAllowed_ = true;
  // The held-key rule: one for the keyboard, one for each controller.
  KeyRepeat keyRepeat_;
  // The keystroke of each key held down, by its place.
  std::map<SDL_Scancode, std::string> heldKeys_;
  // A character key that went down: its keystroke comes with the text input.
  SDL_Scancode textKey_ = SDL_SCANCODE_UNKNOWN;
  std::array<Pad, padPlayers> pads_{};
  std::array<KeyRepeat, padPlayers> padRepeats_;
  std::vector<std::string> repeatKeys_;
};

}  // namespace qx::sdl
