// F7 in the window: the last 30 s of the replay watched or the game played, as a clip and a video in the pictures
// folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/replay_file.h"

namespace qx::sdl {

// How far back F7 reaches.
inline constexpr std::int64_t clipLastUs = 30'000'000;

// The clip (docs/REPLAY.md, "Clips") is cut in the window at once and written
// as quorvix-clip-N.qxr with the first free N; its video, quorvix-clip-N.mp4
// beside it, is made in the background by the runner (quorvix-headless, the
// same export as its --video), where it is installed with the window. Told
// when each video is done, or why not.
class WindowClips {
 public:
  WindowClips() = default;
  WindowClips(const WindowClips&) = delete;
  WindowClips& operator=(const WindowClips&) = delete;
  // Waits for the videos still being made.
  ~WindowClips();

  // Saves the last clipLastUs of replay up to nowUs into folder; the notice for the player.
  std::string save(const replay::Replay& replay, std::int64_t nowUs, const std::string& folder,
                   const std::string& dataDirectory);
  // The notices of the videos finished since last asked.
  std::vector<std::string> finished();
  bool busy() const { return !videos_.empty(); }

 private:
  struct Video {
    std::string path;
    long long process = -1;
    int errors = -1;  // the runner's standard error, read as it comes
    std::string said;
  };
  std::vector<Video> videos_;
};

// The runner that makes the videos: beside the window (as installed, or its
// place in a build tree), else none ("").
std::string clipRunner();

}  // namespace qx::sdl
