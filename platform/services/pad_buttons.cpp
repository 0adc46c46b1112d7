// The keys of a controller's buttons.
#include "platform/services/pad_buttons.h"

#include "platform/keyboard.h"

namespace qx {

char padButtonKey(KeyWait kind, PadButton button) {
  const bool a = button == PadButton::a;
  const bool b = button == PadButton::b;
  const bool start = button == PadButton::start;
  switch (kind) {
    case KeyWait::menuLetter:
      if (a || start) return 'b';
      if (button == PadButton::y) return 'i';
      return 0;
    case KeyWait::playerCount:
      if (a) return '1';
      if (b) return '2';
      return 0;
    case KeyWait::gameSpeed:
      if (a || start) return keys::enter;
      if (b) return keys::backspace;
      return 0;
    case KeyWait::yesNo:
      if (a) return 'y';
      if (b) return 'n';
      return 0;
    case KeyWait::anyKey: return ' ';
    case KeyWait::onePlayer:
    case KeyWait::twoPlayersFirst:
    case KeyWait::twoPlayersSecond:
      if (start) return keys::escape;
      return 0;
    case KeyWait::none: return 0;
  }
  return 0;
}

}  // namespace qx
