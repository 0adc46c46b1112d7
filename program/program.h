// The program from start to end on a platform.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace qx {

struct Game;
class ReplayWatch;

// Run the whole program on a platform until it ends; returns the exit status.
// No exception escapes: any fault other than the program's own end ends it
// with internalErrorStatus through the host's programEnds.
// onGameCreated, when given, sees the game before start-up (the headless
// host's state command, tests). watch, when given, records the program
// (a Recorder on the host's sink) or checks it against a recording
// (program/replay.h): it is told of the start, the timeline and the end.
int runProgram(Platform& platform, const std::function<void(Game&)>& onGameCreated = {}, ReplayWatch* watch = nullptr);

}  // namespace qx
