// The moments' keys of a controller's buttons.
#include "platform/services/pad_buttons.h"

#include "platform/keyboard.h"

namespace qx {

namespace {

// Maps a button to keystrokes or a pause by the moment last set with setKeyWait. The one thing
// remembered between presses is the speed digit, so that a further step can replace it.
constexpr int digits = 10;

}  // namespace

void PadButtons::setKeyWait(KeyWait kind) {
  // Setting the same moment again keeps the digit, so stepping goes on from it.
  if (kind != kind_) digit_ = -1;
  kind_ = kind;
}

PadPress PadButtons::press(PadButton button) {
  PadPress press;
  const auto is = [button](PadButton which) { return button == which; };
  const auto give = [&press](char key) {
    const std::string stroke(1, key);
    press.keys.push_back(stroke);
  };
  if (isPlay(kind_)) {
    press.pause = is(PadButton::start);
    if (is(PadButton::back)) give(keys::escape);
    return press;
  }
  if (is(PadButton::back)) {
    const std::string f8 = scanKey(keys::f8Scan);
    // With nothing being waited for, Back gives no keystroke.
    if (kind_ != KeyWait::none) press.keys.push_back(f8);
    return press;
  }
  const bool a = is(PadButton::a);
  const bool b = is(PadButton::b);
  const bool start = is(PadButton::start);
  char key = 0;
  switch (kind_) {
    case KeyWait::menuLetter: key = a || start ? 'b' : is(PadButton::y) ? 'i' : 0; break;
    case KeyWait::playerCount: key = a ? '1' : b ? '2' : 0; break;
    case KeyWait::yesNo: key = a ? 'y' : b ? 'n' : 0; break;
    case KeyWait::anyKey: key = a || b || start || is(PadButton::x) || is(PadButton::y) ? ' ' : 0; break;
    case KeyWait::gameSpeed: {
      if (a || start) key = keys::enter;
      if (b) {
        key = keys::backspace;
        // Forgotten along with the backspace, so the next step starts afresh and sends no
        // backspace of its own.
        digit_ = -1;
      }
      int step = 0;
      if (is(PadButton::up) || is(PadButton::right) || is(PadButton::rightShoulder)) step = 1;
      if (is(PadButton::down) || is(PadButton::left) || is(PadButton::leftShoulder)) step = -1;
      if (step != 0) {
        // The first step shows 1 (up) or 9 (down); each next one takes the digit back first.
        if (digit_ >= 0) give(keys::backspace);
        // Adding digits before the remainder keeps a step down from going negative: 0 down gives
        // (0 - 1 + 10) % 10 = 9, and 9 up gives 0.
        digit_ = digit_ < 0 ? (step > 0 ? 1 : digits - 1) : (digit_ + step + digits) % digits;
        key = static_cast<char>('0' + digit_);
      }
      break;
    }
    default: break;
  }
  // 0 means no keystroke; the digit zero still passes, being the character '0'.
  if (key != 0) give(key);
  return press;
}

}  // namespace qx
