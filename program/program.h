// The program from start to end on a platform.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace qx {

struct Game;
class ReplayWatch;
class RunSnapshots;
struct RunSnapshot;

// Run the whole program on a platform until it ends; returns the exit status.
// No exception escapes: any fault other than the program's own end ends it
// with internalErrorStatus through the host's programEnds.
// onGameCreated, when given, sees the game before start-up (the headless
// host's state command, tests). watch, when given, records the program
// (a Recorder on the host's sink) or checks it against a recording
// (program/replay.h): it is told of the start, the timeline and the end.
//
// snapshots, when given, keeps the run at its flow points as it goes; resume,
// when given, is one of them: the program goes on from there (the platform
// new, its host's clock at the snapshot's time) instead of starting.
int runProgram(Platform& platform, const std::function<void(Game&)>& onGameCreated = {}, ReplayWatch* watch = nullptr,
               RunSnapshots* snapshots = nullptr, const RunSnapshot* resume = nullptr);

}  // namespace qx
