// The moments' keys of a controller's buttons.
#include "platform/services/pad_buttons.h"

#include "platform/keyboard.h"

namespace qx {

namespace {

constexpr int digits = 10;

std::string one(char key) { return std::string(1, key); }

}  // namespace

void PadButtons::setKeyWait(KeyWait kind) {
  if (kind != kind_) digit_ = -1;
  kind_ = kind;
}

PadPress PadButtons::press(PadButton button) {
  const bool a = button == PadButton::a;
  const bool b = button == PadButton::b;
  const bool start = button == PadButton::start;
  const bool back = button == PadButton::back;
  const std::string f8 = scanKey(keys::f8Scan);
  if (isPlay(kind_)) {
    if (start) return {{}, true};
    if (back) return {{one(keys::escape)}};
    return {};
  }
  if (back && kind_ != KeyWait::none) return {{f8}};
  switch (kind_) {
    case KeyWait::menuLetter:
      if (a || start) return {{"b"}};
      if (button == PadButton::y) return {{"i"}};
      return {};
    case KeyWait::playerCount:
      if (a) return {{"1"}};
      if (b) return {{"2"}};
      return {};
    case KeyWait::gameSpeed: {
      if (a || start) return {{one(keys::enter)}};
      if (b) {
        digit_ = -1;
        return {{one(keys::backspace)}};
      }
      int step = 0;
      if (button == PadButton::up || button == PadButton::right || button == PadButton::rightShoulder) step = 1;
      if (button == PadButton::down || button == PadButton::left || button == PadButton::leftShoulder) step = -1;
      if (step == 0) return {};
      // The first step shows 1 (up) or 9 (down); each next one takes the digit back first.
      PadPress typed;
      if (digit_ >= 0) typed.keys.push_back(one(keys::backspace));
      digit_ = digit_ < 0 ? (step > 0 ? 1 : digits - 1) : (digit_ + step + digits) % digits;
      typed.keys.push_back(one(static_cast<char>('0' + digit_)));
      return typed;
    }
    case KeyWait::yesNo:
      if (a) return {{"y"}};
      if (b) return {{"n"}};
      return {};
    case KeyWait::anyKey:
      if (a || b || start || button == PadButton::x || button == PadButton::y) return {{" "}};
      return {};
    default: return {};
  }
}

}  // namespace qx
