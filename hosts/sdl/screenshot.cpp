// F12's pictures: encoded in memory (stb_image_write, whose one implementation is in platform/png),
// then written to a file that this call alone created.
#include "hosts/sdl/screenshot.h"

#include <stb/stb_image_write.h>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/palette.h"

namespace qx::sdl {

namespace {

// The largest N tried; past it F12 says it found no free name.
constexpr int lastNumber = 1'000'000;

// A file created anew for writing, never an existing one (nor a link to one).
class NewFile {
 public:
  // False with errno EEXIST when path names anything already.
  bool create(const std::string& path) {
#ifdef _WIN32
    fd_ = ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
#endif
    return fd_ >= 0;
  }
  bool write(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
#ifdef _WIN32
      const int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
      const int written = ::_write(fd_, data, static_cast<unsigned>(chunk));
#else
      const ssize_t written = ::write(fd_, data, size);
#endif
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      data += written;
      size -= static_cast<std::size_t>(written);
    }
    return true;
  }
  bool close() {
    if (fd_ < 0) return true;
#ifdef _WIN32
    const bool closed = ::_close(fd_) == 0;
#else
    const bool closed = ::close(fd_) == 0;
#endif
    fd_ = -1;
    return closed;
  }
  ~NewFile() { close(); }

 private:
  int fd_ = -1;
};

void append(void* context, void* data, int size) {
  auto& bytes = *static_cast<std::vector<std::uint8_t>*>(context);
  const auto* first = static_cast<const std::uint8_t*>(data);
  bytes.insert(bytes.end(), first, first + size);
}

}  // namespace

std::vector<std::uint8_t> screenshotPng(const Pixels& pixels, ScreenshotAspect aspect) {
  const int scaleX = aspect == ScreenshotAspect::display ? displayShotScaleX : 1;
  const int scaleY = aspect == ScreenshotAspect::display ? displayShotScaleY : 1;
  const int width = screenWidth * scaleX;
  const int height = screenHeight * scaleY;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  std::uint8_t* out = rgb.data();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y / scaleY) * screenWidth;
    for (int x = 0; x < width; ++x) {
      const Rgb& c = palette[row[x / scaleX] & 3];
      *out++ = c.red;
      *out++ = c.green;
      *out++ = c.blue;
    }
  }
  std::vector<std::uint8_t> png;
  if (stbi_write_png_to_func(&append, &png, width, height, 3, rgb.data(), width * 3) == 0) png.clear();
  return png;
}

SavedPicture saveScreenshot(const std::string& folder, const Pixels& pixels, ScreenshotAspect aspect) {
  SavedPicture result;
  const std::vector<std::uint8_t> png = screenshotPng(pixels, aspect);
  if (png.empty()) {
    result.error = "the picture could not be encoded";
    return result;
  }
  std::error_code ignored;
  if (folder != "." && !folder.empty()) std::filesystem::create_directories(folder, ignored);
  const std::string prefix = folder.empty() || folder == "." ? std::string() : folder + "/";
  for (int n = 1; n <= lastNumber; ++n) {
    result.path = prefix + "quorvix-" + std::to_string(n) + ".png";
    NewFile file;
    if (!file.create(result.path)) {
      if (errno == EEXIST) continue;
      result.error = std::strerror(errno);
      return result;
    }
    const bool written = file.write(png.data(), png.size());
    const int writeError = errno;
    const bool closed = file.close();
    if (written && closed) {
      result.saved = true;
      return result;
    }
    result.error = std::strerror(written ? errno : writeError);
    std::filesystem::remove(result.path, ignored);
    return result;
  }
  result.path = prefix + "quorvix-N.png";
  result.error = "no free number up to " + std::to_string(lastNumber);
  return result;
}

}  // namespace qx::sdl
