// The keys of a controller's buttons.
#include "platform/pad_buttons.h"

#include "platform/keyboard.h"

namespace qx {

// Picks the key string a button stands for in the current key wait, or an empty one, which KeyFeed
// ignores, where the button has no use.
std::string padButtonKey(KeyWait kind, PadButton button) {
  const bool a = button == PadButton::a;
  const bool b = button == PadButton::b;
  const bool start = button == PadButton::start;
  switch (kind) {
    case KeyWait::menuLetter:
      if (a || start) return "b";
      if (button == PadButton::y) return "i";
      return {};
    case KeyWait::playerCount:
      if (a) return "1";
      if (b) return "2";
      return {};
    case KeyWait::gameSpeed:
      if (a || start) return std::string(1, keys::enter);
      if (b) return std::string(1, keys::backspace);
      return {};
    case KeyWait::yesNo:
      if (a) return "y";
      if (b) return "n";
      return {};
    // The button is not tested: whichever it is gives a space.
    case KeyWait::anyKey: return " ";
    case KeyWait::onePlayer:
    case KeyWait::twoPlayersFirst:
    case KeyWait::twoPlayersSecond:
      // In play only start gives a key.
      if (start) return std::string(1, keys::escape);
      return {};
    case KeyWait::none: return {};
  }
  // Reached only by a value outside the enumerators, since every case returns.
  return {};
}

}  // namespace qx
