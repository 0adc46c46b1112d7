// A controller's buttons beside its directions: the key each gives at each moment.
#pragma once

#include "platform/key_wait.h"

namespace qx {

// The face buttons (by place: A at the bottom, B at the right, X at the left,
// Y at the top), Back (Select) and Start.
enum class PadButton { a = 0, b = 1, x = 2, y = 3, back = 4, start = 5 };

// The key (one character) a button gives once, at a press, when the game
// waits for kind; 0 for none. So a controller alone plays: A begins at the menu (Y shows the
// instructions), A and B answer one or two players, A is Enter at the speed
// (B takes a digit back), A and B are yes and no, any button turns a page,
// and Start goes back to the menu from play.
char padButtonKey(KeyWait kind, PadButton button);

}  // namespace qx
