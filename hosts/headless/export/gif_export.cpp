// The GIF export: the shown pictures as GIFLIB's frames, in memory until the run ends.
#include "hosts/headless/export/gif_export.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "hosts/headless/export/export_file.h"
#include "hosts/headless/export/timeline.h"
#include "hosts/headless/output_file.h"
#include "hosts/headless/script.h"
#include "platform/palette.h"

namespace qx::headless {

namespace {

constexpr int gifWidth = screenWidth * gifScale;
constexpr int gifHeight = screenHeight * gifScale;
constexpr std::int64_t longestDelayCs = 65'535;  // a delay has 16 bits

int appendBytes(GifFileType* gif, const GifByteType* data, int size) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
  return size;
}

}  // namespace

bool isGifName(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".gif";
}

struct GifExport::Writer {
  ExportFile file;
  std::string bytes;
  GifFileType* gif = nullptr;
  GifDelays delays;
  Pixels pending{};  // shown since pendingUs, its frame not written yet
  std::int64_t pendingUs = 0;
  Pixels drawn{};  // what the frames written so far show
  bool first = true;

  explicit Writer(const std::string& path) : file(path) {
    int error = 0;
    gif = EGifOpen(&bytes, appendBytes, &error);
    if (gif == nullptr) fail(GifErrorString(error));
    std::array<GifColorType, 4> colours{};
    for (std::size_t i = 0; i < palette.size(); ++i) colours[i] = {palette[i].red, palette[i].green, palette[i].blue};
    ColorMapObject* map = GifMakeMapObject(4, colours.data());
    if (map == nullptr) fail("out of memory");
    EGifSetGifVersion(gif, true);
    const int put = EGifPutScreenDesc(gif, gifWidth, gifHeight, 2, 0, map);
    GifFreeMapObject(map);
    if (put != GIF_OK) fail(GifErrorString(gif->Error));
  }

  ~Writer() {
    if (gif != nullptr) EGifCloseFile(gif, nullptr);
  }

  [[noreturn]] void fail(const char* what) const {
    throw OutputError{"cannot write the GIF " + quote(file.path()) + ": " + (what != nullptr ? what : "unknown error")};
  }
  void check(int result) const {
    if (result != GIF_OK) fail(GifErrorString(gif->Error));
  }

  // One frame: the changed rectangle of the picture, held for delay cs.
  void frame(const Pixels& pixels, std::int64_t delay) {
    int left = screenWidth, top = screenHeight, right = 0, bottom = 0;
    for (int y = 0; y < screenHeight; ++y) {
      for (int x = 0; x < screenWidth; ++x) {
        const auto i = static_cast<std::size_t>(y * screenWidth + x);
        if (!first && pixels[i] == drawn[i]) continue;
        left = std::min(left, x);
        right = std::max(right, x + 1);
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
      }
    }
    if (right == 0) left = top = 0, right = bottom = 1;  // nothing changed: one pixel drawn again
    first = false;
    drawn = pixels;
    while (delay > 0) {
      const auto part = static_cast<int>(std::min(delay, longestDelayCs));
      delay -= part;
      // Graphic control: keep the frame under the next one, this delay, no transparency.
      const GifByteType control[4] = {0x04, static_cast<GifByteType>(part & 0xFF), static_cast<GifByteType>(part >> 8),
                                      0};
      check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control));
      const int width = (right - left) * gifScale;
      const int height = (bottom - top) * gifScale;
      check(EGifPutImageDesc(gif, left * gifScale, top * gifScale, width, height, false, nullptr));
      std::vector<GifPixelType> line(static_cast<std::size_t>(width));
      for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
          std::fill_n(line.begin() + (x - left) * gifScale, gifScale,
                      pixels[static_cast<std::size_t>(y * screenWidth + x)] & 3);
        }
        for (int k = 0; k < gifScale; ++k) check(EGifPutLine(gif, line.data(), width));
      }
      // A delay split in two draws the same single pixel again after the first part.
      left = top = 0;
      right = bottom = 1;
    }
  }

  // The pending picture ends at endUs.
  void close(std::int64_t endUs) {
    if (const std::int64_t delay = delays.next(endUs); delay > 0) frame(pending, delay);
  }
};

GifExport::GifExport(const std::string& path) : writer_(std::make_unique<Writer>(path)) {}

GifExport::~GifExport() = default;

void GifExport::picture(const Pixels& pixels, std::int64_t atUs) {
  Writer& w = *writer_;
  if (pixels == w.pending) return;  // the same picture again: no change to show
  w.close(atUs);
  w.pending = pixels;
  w.pendingUs = atUs;
}

void GifExport::finish(std::int64_t endUs) {
  Writer& w = *writer_;
  w.close(endUs);
  if (w.first) w.frame(w.pending, 2);  // a run too short for any frame still shows its picture
  int error = 0;
  const int closed = EGifCloseFile(w.gif, &error);
  w.gif = nullptr;
  if (closed != GIF_OK) w.fail(GifErrorString(error));
  w.file.write(w.bytes);
}

}  // namespace qx::headless
