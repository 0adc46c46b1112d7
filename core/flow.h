// The program's flow: start-up, the flow points at which play starts again, and the way out.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace qx {

struct Game;

enum class FlowPoint { startGame = 0, setUpPlayScreen = 1, startRally = 2, resetToMenu = 3 };

// Thrown to abandon everything running and continue at a flow point; caught
// only by the dispatcher of runProgram.
struct EnterFlowPoint {
  FlowPoint target = FlowPoint::startGame;
};

// Abandon the running activity and continue at target.
[[noreturn]] void enterFlowPoint(FlowPoint target);

// The flow points; each continues into the next and none returns.
[[noreturn]] void startGame(Game& game);
[[noreturn]] void setUpPlayScreen(Game& game);
[[noreturn]] void startRally(Game& game);
[[noreturn]] void resetToMenu(Game& game);
// The handler of F8.
[[noreturn]] void endProgram(Game& game);

// Start-up, steps 1 to 9.
void startUp(Game& game);

// Run the whole program on a platform until it ends; returns the exit status.
// No exception escapes: any fault other than the program's own end ends it
// with internalErrorStatus through the host's programEnds.
// onGameCreated, when given, sees the game before start-up (the headless
// host's state command, tests).
int runProgram(Platform& platform, const std::function<void(Game&)>& onGameCreated = {});

}  // namespace qx
