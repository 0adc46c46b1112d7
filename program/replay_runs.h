// A replay run off screen as fast as it can: to its end (for what it ends with), or cut into a clip.
#pragma once

#include <cstdint>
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

// A clip of the replay (docs/REPLAY.md, "Clips"): the run from its start to
// toUs (where its host ends it) recorded again, checked as it goes, with a
// show line for fromUs, keeping the replay's host and date. nullopt, with why,
// when the replay differs from this build or the times are not within it.
std::optional<std::string> cutClip(const replay::Replay& replay, std::int64_t fromUs, std::int64_t toUs,
                                   const std::string& dataDirectory, std::string& why);

}  // namespace qx
