// SIGTERM, SIGINT and SIGHUP stop the runner: caught here, acted on where the runner can stop cleanly.
#pragma once

namespace qx::headless {

// From now on the three signals are remembered instead of ending the process.
void catchStopSignals();

// The first of them that came, or 0.
int caughtStopSignal();

// A descriptor that becomes readable when one of them comes, so that a wait
// for input can give way to it; -1 when there is none.
int stopSignalWakeFd();

}  // namespace qx::headless
