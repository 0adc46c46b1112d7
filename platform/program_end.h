// The one way the program ends: thrown by leaveProgram and stopWithError, caught by the host's main.
#pragma once

namespace qx {

// Unwinds the whole program; status is the exit status (0 normal, 1 error).
struct ProgramEnd {
  int status = 0;
};

// The exit status of a fault of the program itself (an exception nothing
// else caught), which ends with "quorvix: internal error: ..." on stderr.
inline constexpr int internalErrorStatus = 70;

}  // namespace qx
