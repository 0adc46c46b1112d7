// A replay run off screen as fast as it can: to its end (for what it ends with), or cut into a clip.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/replay_file.h"
#include "platform/screen.h"
#include "program/replay.h"

namespace qx {

// What a replay ends with, played to its end with its checks compared.
struct ReplayEnd {
  // Empty when every check and the end matched; else where it parts from this build.
  std::string difference;
  int players = 0;
  int score1 = 0;
  int score2 = 0;
  // The last picture it showed.
  Pixels shown{};
};

// Plays the replay without pacing, pictures or tones; dataDirectory is where
// the title picture is.
ReplayEnd playToEnd(const replay::Replay& replay, const std::string& dataDirectory);

// What a replay's run shows and sounds from a program time on (playPictures).
struct RunPictures {
  // Each picture that differs from the one before, with the program time it is shown at; the picture showing
  // at the start comes first, at the start.
  std::function<void(std::int64_t atUs, const Pixels& picture)> shown;
  // Each tone that starts there or later: its start and length in program time, its frequency as asked.
  std::function<void(std::int64_t startUs, std::int64_t durationUs, int frequencyHz)> sounded;
};

// Plays the replay without pacing, handing what it shows and sounds from program time fromUs on.
void playPictures(const replay::Replay& replay, const std::string& dataDirectory, std::int64_t fromUs,
                  const RunPictures& run);

// A clip of the replay (docs/REPLAY.md, "Clips"): the run from its start to
// toUs (where its host ends it) recorded again, checked as it goes, with a
// show line for fromUs, keeping the replay's host and date. nullopt, with why,
// when the replay differs from this build or the times are not within it.
std::optional<std::string> cutClip(const replay::Replay& replay, std::int64_t fromUs, std::int64_t toUs,
                                   const std::string& dataDirectory, std::string& why);

}  // namespace qx
