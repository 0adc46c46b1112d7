// The runner's exports of a run (--video, --gif): the options, and the exports that watch the run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hosts/headless/run_observer.h"

namespace qx::headless {

struct ExportOptions {
  std::string videoPath;  // .webm or .mp4; empty: none
  std::string gifPath;    // .gif; empty: none
  // The part of the run exported, [fromUs, toUs) of program time (toUs < 0:
  // to the end), as a video of its own from 0: the picture shown at fromUs
  // first, the tones cut to the part.
  std::int64_t fromUs = 0;
  std::int64_t toUs = -1;
};

// The exports asked for, watching the run; finish writes their files.
class Exports : public RunObserver {
 public:
  // Write the files of a run that ended at endUs. Throws OutputError.
  virtual void finish(std::int64_t endUs) = 0;
};

// The runner's side: the encoders run in a helper process of their own,
// quorvix-headless-export, started only when an export is asked for (FFmpeg's
// libraries take far longer to load than a run of a short script), which is
// handed the pictures and tones through a pipe. Null when none is asked for.
// Throws OutputError at once when the helper refuses (a name of another kind,
// a target that is a directory, a pipe or a device; it has said why on stderr,
// and the message is empty) or cannot be started, or in a build without it.
std::unique_ptr<Exports> openExports(const ExportOptions& options);

// The helper's side: the encoders themselves, in this process. Throws OutputError.
std::unique_ptr<Exports> openEncoders(const ExportOptions& options);

// The helper's protocol on its standard input: records of a kind byte and
// fixed-size fields in the machine's own byte order; the helper answers
// readyLine on its standard output once its files are open.
namespace exportRecord {
inline constexpr char picture = 'P';  // std::int64_t atUs, then the screen's 64 000 colour numbers
inline constexpr char tone = 'T';     // std::int32_t frequencyHz, std::int64_t startUs, std::int64_t durationUs
inline constexpr char end = 'E';      // std::int64_t endUs: write the files
}  // namespace exportRecord
inline constexpr char readyLine[] = "ready\n";

}  // namespace qx::headless
