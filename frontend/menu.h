// The menu, the three instruction pages and the exit reminders.
#pragma once

namespace qx {

struct Game;

// Instructions or begin, then the number of players; returns once it is 1 or 2.
void runMenu(Game& game);
void showInstructions(Game& game);
void waitKeyOrExit(Game& game);
void showExitHint(Game& game);

}  // namespace qx
