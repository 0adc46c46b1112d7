// The window's keyboard table: the only place SDL keys become the game's key strings.
#include "hosts/sdl/keymap.h"

#include <array>

#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace qx::sdl {

namespace {

struct ScanEntry {
  SDL_Scancode scancode;
  int referenceScan;
};

// Keys without a character: the reference keyboard's scan codes. F1 and F8
// are here too; the platform takes them out of the stream as event keys. F9
// is the window's (the sound on and off).
constexpr std::array<ScanEntry, 19> scanTable = {{
    {SDL_SCANCODE_UP, keys::upScan},
    {SDL_SCANCODE_LEFT, keys::cursorLeftScan},
    {SDL_SCANCODE_RIGHT, keys::cursorRightScan},
    {SDL_SCANCODE_DOWN, keys::downScan},
    {SDL_SCANCODE_HOME, keys::homeScan},
    {SDL_SCANCODE_END, keys::endScan},
    {SDL_SCANCODE_PAGEUP, keys::pageUpScan},
    {SDL_SCANCODE_PAGEDOWN, keys::pageDownScan},
    {SDL_SCANCODE_INSERT, keys::insertScan},
    {SDL_SCANCODE_DELETE, keys::deleteScan},
    {SDL_SCANCODE_F1, keys::functionKeyScan(1)},
    {SDL_SCANCODE_F2, keys::functionKeyScan(2)},
    {SDL_SCANCODE_F3, keys::functionKeyScan(3)},
    {SDL_SCANCODE_F4, keys::functionKeyScan(4)},
    {SDL_SCANCODE_F5, keys::functionKeyScan(5)},
    {SDL_SCANCODE_F6, keys::functionKeyScan(6)},
    {SDL_SCANCODE_F7, keys::functionKeyScan(7)},
    {SDL_SCANCODE_F8, keys::functionKeyScan(8)},
    {SDL_SCANCODE_F10, keys::functionKeyScan(10)},
}};

// The keypad with Num Lock off: its cursor keys. With Num Lock on its digits
// and point come as text input.
constexpr std::array<ScanEntry, 10> keypadTable = {{
    {SDL_SCANCODE_KP_8, keys::upScan},
    {SDL_SCANCODE_KP_4, keys::cursorLeftScan},
    {SDL_SCANCODE_KP_6, keys::cursorRightScan},
    {SDL_SCANCODE_KP_2, keys::downScan},
    {SDL_SCANCODE_KP_7, keys::homeScan},
    {SDL_SCANCODE_KP_1, keys::endScan},
    {SDL_SCANCODE_KP_9, keys::pageUpScan},
    {SDL_SCANCODE_KP_3, keys::pageDownScan},
    {SDL_SCANCODE_KP_0, keys::insertScan},
    {SDL_SCANCODE_KP_PERIOD, keys::deleteScan},
}};

// Keys whose character is a control code: the system's text input leaves them out.
struct CodeEntry {
  SDL_Scancode scancode;
  char code;
};
constexpr std::array<CodeEntry, 5> codeTable = {{
    {SDL_SCANCODE_RETURN, keys::enter},
    {SDL_SCANCODE_KP_ENTER, keys::enter},
    {SDL_SCANCODE_BACKSPACE, keys::backspace},
    {SDL_SCANCODE_TAB, keys::tab},
    {SDL_SCANCODE_ESCAPE, keys::escape},
}};

bool isModifierKey(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_MODE:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK: return true;
    default: return false;
  }
}

KeyDown keystroke(std::string key, bool textAllowed = false) {
  KeyDown down;
  down.action = KeyAction::key;
  down.key = std::move(key);
  down.textAllowed = textAllowed;
  return down;
}

KeyDown windowKey(KeyAction action) {
  KeyDown down;
  down.action = action;
  down.textAllowed = false;
  return down;
}

// Decode one UTF-8 character at text[i], moving i past it; U+FFFD when malformed.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t value = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
  } else {
    return 0xFFFD;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size()) return 0xFFFD;
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0xFFFD;
    value = (value << 6) | (next & 0x3F);
    ++i;
  }
  return value;
}

}  // namespace

KeyDown mapKeyDown(SDL_Keycode keycode, SDL_Scancode scancode, std::uint16_t modifiers) {
  const bool alt = (modifiers & KMOD_ALT) != 0;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  const bool numLock = (modifiers & KMOD_NUM) != 0;

  if (isModifierKey(scancode)) {
    KeyDown down;
    down.modifierOnly = true;
    return down;
  }

  // The window's own keys never reach the game.
  if (scancode == SDL_SCANCODE_F11) return windowKey(KeyAction::toggleFullScreen);
  if (alt && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER)) {
    return windowKey(KeyAction::toggleFullScreen);
  }
  if (scancode == SDL_SCANCODE_F12) return windowKey(KeyAction::screenshot);
  if (scancode == SDL_SCANCODE_F9) return windowKey(KeyAction::toggleSound);
  if (scancode == SDL_SCANCODE_PAUSE) return windowKey(KeyAction::pause);

  for (const CodeEntry& entry : codeTable) {
    if (entry.scancode == scancode) return keystroke(std::string(1, entry.code));
  }
  for (const ScanEntry& entry : scanTable) {
    if (entry.scancode == scancode) return keystroke(scanKey(entry.referenceScan));
  }
  if (!numLock) {
    for (const ScanEntry& entry : keypadTable) {
      if (entry.scancode == scancode) return keystroke(scanKey(entry.referenceScan));
    }
  }

  // Ctrl with a letter of the user's layout: codes 1 to 26 (AltGr, which some
  // systems report as Ctrl+Alt, types its character instead).
  if (ctrl && !alt && keycode >= SDLK_a && keycode <= SDLK_z) {
    return keystroke(std::string(1, static_cast<char>(keycode - SDLK_a + 1)));
  }

  return {};  // its character, if it has one, arrives as text input
}

int unicodeToCp437(char32_t character) {
  if (character >= 0x20 && character < 0x7F) return static_cast<int>(character);
  if (character < 0x80) return -1;  // control codes come from their keys
  const auto& table = cp437ToUnicode();
  for (int code = 0x80; code < 0xFF; ++code) {
    if (table[code] == character) return code;
  }
  if (character == 0x00A0) return 0xFF;  // no-break space
  return -1;
}

std::vector<std::string> mapTextInput(std::string_view utf8) {
  std::vector<std::string> keystrokes;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const int code = unicodeToCp437(nextCodePoint(utf8, i));
    if (code >= 0) keystrokes.emplace_back(1, static_cast<char>(code));
  }
  return keystrokes;
}

}  // namespace qx::sdl
