// A controller's buttons beside its directions: what each gives at each moment.
#pragma once

#include <string>
#include <vector>

#include "platform/key_wait.h"

namespace qx {

// The face buttons (by place: A at the bottom, B at the right, X at the left,
// Y at the top), Back (Select), Start, the shoulders, and the d-pad's up and
// down, left and right outside play (in play they steer, as the stick does).
enum class PadButton {
  a = 0,
  b = 1,
  x = 2,
  y = 3,
  back = 4,
  start = 5,
  leftShoulder = 6,
  rightShoulder = 7,
  up = 8,
  down = 9,
  left = 10,
  right = 11,
};

// What a press of a button does: the keystrokes it gives, or the host's
// pause (its start, or its end when it is on).
struct PadPress {
  std::vector<std::string> keys;
  bool pause = false;
};

// So a controller alone plays a whole game: A begins at the menu (Y shows the
// instructions), A and B answer one or two players; at the speed the d-pad's
// up or right and the right shoulder step the digit shown one up, down or
// left and the left shoulder one down (0 to 9 and round), A enters it (on an
// empty entry: 0) and B takes it back; A and B are yes and no; any face
// button or Start turns a page. In play Start pauses and Back goes to
// the menu (Esc); outside play Back is F8, which ends the game.
class PadButtons {
 public:
  // What the game waits for now: a new moment starts the speed digit afresh.
  void setKeyWait(KeyWait kind);
  PadPress press(PadButton button);

 private:
  KeyWait kind_ = KeyWait::none;
  // The digit the buttons typed into the speed entry, -1 for none.
  int digit_ = -1;
};

}  // namespace qx
