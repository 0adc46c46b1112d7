// Start-up and the flow points: where play starts, and starts again.
#pragma once

namespace qx {

struct Game;

// Start-up, steps 1 to 9.
void startUp(Game& game);
// F1 and F8 armed with their handlers, as start-up arms them.
void armEventKeys(Game& game);

// The flow points; each continues into the next and none returns. The game's
// routines enter them with enterFlowPoint (core/flow.h), and the dispatcher of
// runProgram calls them.
[[noreturn]] void startGame(Game& game);
[[noreturn]] void setUpPlayScreen(Game& game);
[[noreturn]] void startRally(Game& game);
// The menu and the options after Esc in play.
[[noreturn]] void resetToMenu(Game& game);
// The handler of F8.
[[noreturn]] void endProgram(Game& game);

}  // namespace qx
