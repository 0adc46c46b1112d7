// The flow points at which play starts again, and the signal that enters one.
#pragma once

namespace qx {

enum class FlowPoint { startGame = 0, setUpPlayScreen = 1, startRally = 2, resetToMenu = 3 };

// Thrown to abandon everything running and continue at a flow point; caught
// only by the dispatcher of runProgram.
struct EnterFlowPoint {
  FlowPoint target = FlowPoint::startGame;
};

// Abandon the running activity and continue at target.
[[noreturn]] inline void enterFlowPoint(FlowPoint target) { throw EnterFlowPoint{target}; }

}  // namespace qx
