// The option prompts (game speed, score reset) and the one text-entry routine.
#pragma once

#include <string>
#include <string_view>

#include "platform/key_wait.h"

namespace qx {

struct Game;

// Ask the speed; unless only the speed is asked, ask "Reset scores (y/n)? " and restart play.
void runOptions(Game& game);

// A field of length shaded cells at the cursor; returns what was typed, letters
// as capitals. kind tells the host what the field is for.
std::string readField(Game& game, int length, KeyWait kind);

// The number a text begins with; 0 when it begins with none.
float numericValue(std::string_view text);

}  // namespace qx
