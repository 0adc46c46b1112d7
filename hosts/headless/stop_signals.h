// SIGTERM, SIGINT and SIGHUP stop the runner: caught here, acted on where the runner can stop cleanly;
// SIGPIPE and SIGXFSZ are ignored, so that a write they would end fails as a write.
#pragma once

namespace qx::headless {

// From now on the three signals are remembered instead of ending the process
// (one that was ignored when the runner started stays ignored, as nohup
// wants), and SIGPIPE and SIGXFSZ are ignored. First thing in main, so that
// no signal finds the runner without its handlers; later calls do nothing.
void catchStopSignals();

// The first of them that came, or 0.
int caughtStopSignal();

// A descriptor that becomes readable when one of them comes, so that a wait
// for input can give way to it; -1 when there is none.
int stopSignalWakeFd();

}  // namespace qx::headless
