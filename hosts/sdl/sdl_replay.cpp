// The replay being watched: its checks, and the recording of the run.
#include "hosts/sdl/sdl_replay.h"

#include "platform/program_end.h"

namespace qx::sdl {

void PlaybackWatch::programStarts(Game& game) {
  recorder_.programStarts(game);
  checker_.programStarts(game);
}

void PlaybackWatch::waitEnded(std::int64_t fromUs, std::int64_t toUs) {
  recorder_.waitEnded(fromUs, toUs);
  if (!checking()) return;
  try {
    checker_.waitEnded(fromUs, toUs);
  } catch (const ProgramEnd&) {
    // The window stops the watching there and says why; the game stays as it is.
    difference_.what = checker_.difference();
  }
}

void PlaybackWatch::compareEndNow(int status) {
  if (!checking() || endReached_) return;
  checker_.programEnded(status);
  if (checker_.differs()) difference_.what = checker_.difference();
  endReached_ = true;
  // What ends the program later (the player's close, a jump back) is not the replay's end.
  endCompared_ = false;
}

void PlaybackWatch::programEnded(int status) {
  recorder_.programEnded(status);
  if (!checking() || !endCompared_) return;
  checker_.programEnded(status);
  if (checker_.differs()) difference_.what = checker_.difference();
}

}  // namespace qx::sdl
