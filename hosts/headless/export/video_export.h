// The run as a video with its sound: WebM (VP9, Opus) or MP4 (H.264, AAC), through FFmpeg's libraries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hosts/headless/run_observer.h"

namespace qx::headless {

// The video's picture: the 320x200 screen in the window's 4:3, each screen
// pixel a sharp block of 5 by 6.
inline constexpr int videoWidth = 1600;
inline constexpr int videoHeight = 1200;
inline constexpr int audioSampleRate = 48000;

// Whether a file name asks for a video this runner writes (.webm or .mp4).
bool isVideoName(const std::string& path);

// Encodes the run as it goes, into the file as it goes (memory stays flat
// whatever the length): frames on a grid of 60 a second, each the picture
// shown at its time (VideoFrames), a picture encoded only where it differs
// from the one before (the container holds a picture until the next), and the
// tones rendered by the window's tone generator at full volume, 48 kHz mono,
// each at its program time. The file takes its name when finish is called;
// until then, and after a failure, nothing of it is there. Throws OutputError.
class VideoExport : public RunObserver {
 public:
  explicit VideoExport(const std::string& path);
  ~VideoExport() override;

  void picture(const Pixels& pixels, std::int64_t atUs) override;
  void tone(int frequencyHz, std::int64_t startUs, std::int64_t durationUs) override;
  // The run ended at endUs: the last frames and samples, then the file.
  void finish(std::int64_t endUs);

 private:
  struct Encoder;
  std::unique_ptr<Encoder> encoder_;
};

}  // namespace qx::headless
