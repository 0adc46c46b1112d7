// The runner's exports of a run (--video, --gif): what main needs of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hosts/headless/run_observer.h"

namespace qx::headless {

struct ExportOptions {
  std::string videoPath;  // .webm or .mp4; empty: none
  std::string gifPath;    // .gif; empty: none
};

// The exports asked for, watching the run; finish writes their files.
class Exports : public RunObserver {
 public:
  // Write the files of a run that ended at endUs. Throws OutputError.
  virtual void finish(std::int64_t endUs) = 0;
};

// Null when none is asked for. Throws OutputError at once for a name of
// another kind, a target that is a directory, a pipe or a device, or a build
// without the encoders.
std::unique_ptr<Exports> openExports(const ExportOptions& options);

}  // namespace qx::headless
