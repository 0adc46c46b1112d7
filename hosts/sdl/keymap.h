// The window's keyboard table: SDL key events and text input turned into the game's key strings.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx::sdl {

// What one key press in the window does.
enum class KeyAction {
  none = 0,              // nothing of its own (its character, if any, comes as text input)
  key = 1,               // a keystroke for the game: KeyDown::key
  toggleFullScreen = 2,  // F11, Alt+Enter
  screenshot = 3,        // F12
  pause = 4,             // the Pause key
  toggleSound = 5,       // F9
};

struct KeyDown {
  KeyAction action = KeyAction::none;
  std::string key;
  // Whether the text input that the same press produces reaches the game. It
  // does not when the press already gave its keystroke (Ctrl+letter) or is a
  // window key.
  bool textAllowed = true;
  // Shift, Ctrl, Alt and the lock keys: they make no keystroke, end no pause.
  bool modifierOnly = false;
};

// One key press (or the system's repeat of it): keycode (the layout's meaning),
// scancode (the key's place) and the modifier state SDL reports with it.
KeyDown mapKeyDown(SDL_Keycode keycode, SDL_Scancode scancode, std::uint16_t modifiers);

// The keystrokes of a text input event (UTF-8): one per character that the
// adapter's character set holds, as its code; characters it lacks are dropped.
std::vector<std::string> mapTextInput(std::string_view utf8);

// The adapter's code of a Unicode character, or -1 when it has none.
int unicodeToCp437(char32_t character);

}  // namespace qx::sdl
