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
#include "platform/services/key_feed.h"
#include "platform/services/pad_buttons.h"

namespace qx::sdl {

// The first two controllers each steer one player.
inline constexpr int padPlayers = 2;

// Keys and controllers report presses and releases to the key feed, the
// keyboard as one source and each controller as another; the desktop's own
// repeats and their text are dropped. The feed makes the repeats and knows
// the host's pause.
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

  // What the game waits for now: a controller's directions reach it only in its player's turn.
  void keyWaitChanged(KeyWait kind) {
    keyWait_ = kind;
    feed_.setKeyWait(kind);
    padButtons_.setKeyWait(kind);
  }
  // Online every controller is this side's player's (1 or 2), whose turn it
  // steers in (the guest's keys arrive as player 2's); 0: controller n is player n's.
  void padsFor(int player);

  // Each player's own paddle keys, as the settings write them ("a d w x");
  // words that are no four keys leave the game's.
  void useOwnKeys(const std::string& player1, const std::string& player2);

  // The host's pause: held keys start again with their next press, and the next keystroke ends it.
  void pause();
  // The host ended the pause itself.
  void resume() { feed_.resume(); }
  bool paused() const { return feed_.paused(); }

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
  // A key went down on source: its keystroke now, and repeats while it is held.
  void press(std::size_t source, const std::string& key, std::int64_t nowUs);
  // A keystroke that does not repeat.
  void stroke(const std::string& key);
  // The feed's keystrokes to the target, after the pause's end when they ended it.
  void handOn(bool pauseEnded);

  void padAdded(int deviceIndex);
  void padRemoved(SDL_JoystickID id);
  int padPlayer(SDL_JoystickID id) const;
  void padButton(SDL_JoystickID id, Uint8 button, bool down, std::int64_t nowUs);
  // A controller's button as the buttons' rule names it; false for one without a use.
  static bool padButtonOf(Uint8 button, PadButton& pressed);
  // A button pressed: its keystrokes, or the pause.
  void padPress(PadButton button);
  void padAxis(SDL_JoystickID id, Uint8 axis, Sint16 value, std::int64_t nowUs);
  void padUpdate(int player, PaddleMove direction, std::int64_t nowUs);

  Target& target_;
  bool started_ = false;
  bool textAllowed_ = true;
  // The keyboard is source 0, controller n source n.
  KeyFeed feed_;
  // The keystroke of each key held down, by its place.
  std::map<SDL_Scancode, std::string> heldKeys_;
  // A character key that went down: its keystroke comes with the text input.
  SDL_Scancode textKey_ = SDL_SCANCODE_UNKNOWN;
  std::array<Pad, padPlayers> pads_{};
  PadButtons padButtons_;
  KeyWait keyWait_ = KeyWait::none;
  std::vector<std::string> keys_;
};

}  // namespace qx::sdl
