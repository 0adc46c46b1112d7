// The run as an animated GIF through GIFLIB: no sound, the four colours, each picture for its own time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hosts/headless/run_observer.h"

namespace qx::headless {

// Each screen pixel a block of 2 by 2: 640x400.
inline constexpr int gifScale = 2;

bool isGifName(const std::string& path);

// A frame for every change of the shown picture, holding it for its time in
// centiseconds (GifDelays), only the part that changed drawn over the last;
// it plays once. The file is written when finish is called. Throws OutputError.
class GifExport : public RunObserver {
 public:
  explicit GifExport(const std::string& path);
  ~GifExport() override;

  void picture(const Pixels& pixels, std::int64_t atUs) override;
  void tone(int, std::int64_t, std::int64_t) override {}
  void finish(std::int64_t endUs);

 private:
  struct Writer;
  std::unique_ptr<Writer> writer_;
};

}  // namespace qx::headless
