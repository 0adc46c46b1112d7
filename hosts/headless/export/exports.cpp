// The encoders asked for, fed together, with a line of progress on stderr for a long run.
#include "hosts/headless/export/exports.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "hosts/headless/export/gif_export.h"
#include "hosts/headless/export/video_export.h"
#include "hosts/headless/output_file.h"
#include "hosts/headless/script.h"

namespace qx::headless {

namespace {

// Progress on stderr once the export has taken a second: the program time
// exported so far, and the pace against real time.
class Progress {
 public:
  // Runs for each picture, so it is cheap: two clock comparisons, and a line only when a second
  // has passed since construction and 250 ms since the last line.
  void at(std::int64_t programUs) {
    const auto now = std::chrono::steady_clock::now();
    const double wall = std::chrono::duration<double>(now - begun_).count();
    // The one-second floor also keeps the division by wall in show away from zero.
    if (wall < 1.0 || now - lastShown_ < std::chrono::milliseconds(250)) return;
    lastShown_ = now;
    show(programUs, wall, false);
  }
  void done(std::int64_t programUs) {
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun_).count();
    // A run too short to have shown a line gets no closing one either.
    if (shown_) show(programUs, wall, true);
  }

 private:
  void show(std::int64_t programUs, double wall, bool last) {
    const double seconds = static_cast<double>(programUs) / 1e6;
    // The carriage return makes each report overwrite the one before, and only the last ends the
    // line. The pace is program time over wall time: 30 s exported in 2 s prints 15.0x.
    std::fprintf(stderr, "\rquorvix-headless: exporting: %.1f s of program time, %.1fx real time%s", seconds,
                 seconds / wall, last ? ", done\n" : " ");
    std::fflush(stderr);
    shown_ = true;
  }
  // Set before the body of Both's constructor opens the encoders, so the time they take to open
  // counts in the pace.
  std::chrono::steady_clock::time_point begun_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastShown_{};
  bool shown_ = false;
};

// Hands each call to whichever encoders were asked for, either pointer being null when its path is
// empty. Tones go to the video alone.
class Both : public Exports {
 public:
  explicit Both(const ExportOptions& options) {
    if (!options.videoPath.empty()) video_ = std::make_unique<VideoExport>(options.videoPath);
    if (!options.gifPath.empty()) gif_ = std::make_unique<GifExport>(options.gifPath);
  }
  void picture(const Pixels& pixels, std::int64_t atUs) override {
    if (video_) video_->picture(pixels, atUs);
    if (gif_) gif_->picture(pixels, atUs);
    progress_.at(atUs);
  }
  void tone(int frequencyHz, std::int64_t startUs, std::int64_t durationUs) override {
    if (video_) video_->tone(frequencyHz, startUs, durationUs);
  }
  void finish(std::int64_t endUs) override {
    if (video_) video_->finish(endUs);
    if (gif_) gif_->finish(endUs);
    // Reached only when both finishes returned, since an exception from either leaves the function
    // first.
    progress_.done(endUs);
  }

 private:
  std::unique_ptr<VideoExport> video_;
  std::unique_ptr<GifExport> gif_;
  Progress progress_;
};

// A part of the run as an export of its own: its program times less fromUs.
// The picture shown at fromUs (the last one before it) comes first, just
// before 0 so that it fills the first frame.
class Clip : public Exports {
 public:
  Clip(std::unique_ptr<Exports> whole, std::int64_t fromUs, std::int64_t toUs)
      : whole_(std::move(whole)), fromUs_(fromUs), toUs_(toUs < 0 ? INT64_MAX : toUs) {}

  void picture(const Pixels& pixels, std::int64_t atUs) override {
    if (atUs >= toUs_) return;
    // Each earlier picture replaces the one held, so the last before fromUs_ remains for start to
    // send.
    if (atUs < fromUs_) {
      held_ = pixels;
      return;
    }
    start();
    whole_->picture(pixels, atUs - fromUs_);
  }
  void tone(int frequencyHz, std::int64_t startUs, std::int64_t durationUs) override {
    // The overlap of the tone with the part. With a part from 2.0 s to 5.0 s, a tone at 1.8 s
    // lasting 0.5 s becomes one at 0 lasting 0.3 s.
    const std::int64_t from = std::max(startUs, fromUs_);
    const std::int64_t to = std::min(startUs + durationUs, toUs_);
    if (to <= from) return;
    start();
    whole_->tone(frequencyHz, from - fromUs_, to - from);
  }
  void finish(std::int64_t endUs) override {
    if (endUs <= fromUs_) {
      throw OutputError{"the run ended at " + seconds(endUs) + " s, at or before --from " + seconds(fromUs_) + " s"};
    }
    // When nothing was drawn or sounded within the part, the held picture still has to be sent
    // here, and it fills the whole export.
    start();
    whole_->finish(std::min(endUs, toUs_) - fromUs_);
  }

 private:
  static std::string seconds(std::int64_t us) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(us) / 1e6);
    return text;
  }
  void start() {
    if (started_) return;
    started_ = true;
    // A time of -1 gives video frame 0, while a picture at 0 starts at frame 1. With no earlier
    // picture, held_ is still all zeros.
    whole_->picture(held_, -1);
  }

  std::unique_ptr<Exports> whole_;
  std::int64_t fromUs_;
  std::int64_t toUs_;
  Pixels held_{};
  bool started_ = false;
};

}  // namespace

// Both names are checked before Both is built, so a bad GIF name is refused before a video encoder
// is opened. The Clip wrapper is added only when the range is narrower than the whole run.
std::unique_ptr<Exports> openEncoders(const ExportOptions& options) {
  if (options.videoPath.empty() && options.gifPath.empty()) return nullptr;
  if (!options.videoPath.empty() && !isVideoName(options.videoPath)) {
    throw OutputError{"--video " + quote(options.videoPath) +
                      ": the name must end in .webm (VP9 and Opus) or .mp4 (H.264 and AAC)"};
  }
  if (!options.gifPath.empty() && !isGifName(options.gifPath)) {
    throw OutputError{"--gif " + quote(options.gifPath) + ": the name must end in .gif"};
  }
  std::unique_ptr<Exports> both = std::make_unique<Both>(options);
  if (options.fromUs == 0 && options.toUs < 0) return both;
  return std::make_unique<Clip>(std::move(both), options.fromUs, options.toUs);
}

}  // namespace qx::headless
