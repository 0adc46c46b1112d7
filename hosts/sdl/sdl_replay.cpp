// The replay being watched: its events, speed and title line, and its checks.
#include "hosts/sdl/sdl_replay.h"

#include <cstdio>

#include "platform/program_end.h"

namespace qx::sdl {

std::int64_t ReplayPlayback::hostEndUs() const {
  if (!replay_.end) return replay_.lastUs;
  return replay_.end->how == replay::EndHow::host ? replay_.end->atUs : never;
}

std::string ReplayPlayback::speedText() const {
  const int quarters = rate();
  if (quarters < 4) return "1/" + std::to_string(4 / quarters) + "x";
  return std::to_string(quarters / 4) + "x";
}

std::string ReplayPlayback::titleLine(std::int64_t nowUs, bool paused) const {
  const std::int64_t seconds = nowUs / 1'000'000;
  char time[32];
  std::snprintf(time, sizeof time, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  std::string line = "replay " + speedText() + " " + time;
  if (paused) line += " (paused)";
  return line;
}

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
    playback_.difference = checker_.difference();
  }
}

void PlaybackWatch::programEnded(int status) {
  recorder_.programEnded(status);
  if (!checking() || !endCompared_) return;
  checker_.programEnded(status);
  if (checker_.differs()) playback_.difference = checker_.difference();
}

}  // namespace qx::sdl
