// F12's pictures: PNG files made only by exclusive creation, never over another file.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hosts/sdl/settings.h"
#include "platform/screen.h"

namespace qx::sdl {

// The display picture: each screen pixel 5 wide and 6 tall, the 4:3 shape the
// player sees, with no blended pixel.
inline constexpr int displayShotScaleX = 5;
inline constexpr int displayShotScaleY = 6;

// The PNG file's bytes of the screen's colour numbers in the palette's colours.
std::vector<std::uint8_t> screenshotPng(const Pixels& pixels, ScreenshotAspect aspect);

struct SavedPicture {
  bool saved = false;
  std::string path;   // the file written, or the one that failed
  std::string error;  // why it failed
};

// Writes "quorvix-N.png" into folder (made when missing) with the first N
// from 1 that it can create anew: an existing file, a symbolic link among
// them, is never opened. Every write and the close are checked; a failed
// file is removed.
SavedPicture saveScreenshot(const std::string& folder, const Pixels& pixels, ScreenshotAspect aspect);

// F12's pictures saved one after another by one thread of their own (made at
// the first), so that the window never waits on a disk: at most mostWaiting
// wait their turn, and a picture past them is refused, not held.
class ScreenshotSaver {
 public:
  static constexpr std::size_t mostWaiting = 4;

  ScreenshotSaver() = default;
  // Saves what waits, then ends its thread.
  ~ScreenshotSaver();
  ScreenshotSaver(const ScreenshotSaver&) = delete;
  ScreenshotSaver& operator=(const ScreenshotSaver&) = delete;

  // False when mostWaiting pictures wait already: this one is not saved.
  bool save(const std::string& folder, const Pixels& pixels, ScreenshotAspect aspect);

  // The pictures saved (or that failed) since the last call, in their order;
  // with waitForAll, after every waiting one is done.
  std::vector<SavedPicture> saved(bool waitForAll);

  // Whether a picture waits, is being saved, or is saved and not yet told.
  bool busy() const;

 private:
  struct Job {
    std::string folder;
    Pixels pixels;
    ScreenshotAspect aspect;
  };
  void run();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> waiting_;
  bool saving_ = false;
  bool ending_ = false;
  std::vector<SavedPicture> done_;
  std::thread thread_;
};

}  // namespace qx::sdl
