// F12's pictures: encoded in memory (stb_image_write, whose one implementation is in platform/png),
// then written to a file that this call alone created (platform/services/file_service.h).
#include "hosts/sdl/screenshot.h"

#include <stb/stb_image_write.h>

#include <filesystem>
#include <string_view>

#include "platform/palette.h"
#include "platform/services/file_service.h"

namespace qx::sdl {

namespace {

// The largest N tried; past it F12 says it found no free name.
constexpr int lastNumber = 1'000'000;

// The encoder's write callback: context is the vector that screenshotPng passes, and appending
// keeps the bytes in order however many pieces they come in.
void append(void* context, void* data, int size) {
  auto& bytes = *static_cast<std::vector<std::uint8_t>*>(context);
  const auto* first = static_cast<const std::uint8_t*>(data);
  bytes.insert(bytes.end(), first, first + size);
}

// The folder by its whole name ("." is the working directory), so that what F12 says names it.
std::string wholeName(const std::string& folder) {
  std::error_code error;
  // The char8_t cast has the bytes read as UTF-8 on every system; the name goes back to plain
  // bytes the same way below.
  const std::filesystem::path whole =
      std::filesystem::absolute(std::filesystem::path(reinterpret_cast<const char8_t*>(folder.c_str())), error);
  if (error) return folder;
  const std::u8string text = whole.lexically_normal().u8string();
  std::string name(text.begin(), text.end());
  while (name.size() > 1 && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  return name;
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
    // Whole division repeats rows and columns: at a scale of 6, picture rows 0 to 5 all read
    // screen row 0.
    const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y / scaleY) * screenWidth;
    for (int x = 0; x < width; ++x) {
      // The mask keeps the index within 0 to 3 whatever the pixel's byte holds.
      const Rgb& c = palette[row[x / scaleX] & 3];
      *out++ = c.red;
      *out++ = c.green;
      *out++ = c.blue;
    }
  }
  std::vector<std::uint8_t> png;
  // An empty result is how saveScreenshot learns that encoding failed.
  if (stbi_write_png_to_func(&append, &png, width, height, 3, rgb.data(), width * 3) == 0) png.clear();
  return png;
}

SavedPicture saveScreenshot(const std::string& folder, const Pixels& pixels, ScreenshotAspect aspect) {
  SavedPicture result;
  // Encoding comes before any file is created, so a failure here leaves nothing in the folder.
  const std::vector<std::uint8_t> png = screenshotPng(pixels, aspect);
  if (png.empty()) {
    result.error = "the picture could not be encoded";
    return result;
  }
  const std::string whole = wholeName(folder.empty() ? std::string(".") : folder);
  std::string ignored;  // a folder that cannot be made is said by the file that cannot be made in it
  createFolders(whole, ignored);
#ifdef _WIN32
  constexpr char separator = '\\';  // as Windows shows paths
#else
  constexpr char separator = '/';
#endif
  std::string prefix = whole;
  // A root folder such as "/" already ends in its separator and gets no second one.
  if (prefix.back() != '/' && prefix.back() != separator) prefix += separator;
  for (int n = 1; n <= lastNumber; ++n) {
    result.path = prefix + "quorvix-" + std::to_string(n) + ".png";
    FileWriter file;
    if (!file.createNew(result.path)) {
      // Only a taken name moves on to the next number: with 1 and 2 there, 3 is made. Any other
      // failure would meet each number alike, so it ends the search.
      if (file.nameTaken()) continue;
      result.error = file.error();
      return result;
    }
    if (file.write(std::string_view(reinterpret_cast<const char*>(png.data()), png.size())) && file.finish()) {
      result.saved = true;
      return result;
    }
    result.error = file.error();
    return result;
  }
  result.path = prefix + "quorvix-N.png";
  result.error = "no free number up to " + std::to_string(lastNumber);
  return result;
}

// The flag is set under the lock so that run() cannot miss it between testing its condition and
// going to sleep. The join then lasts until the queue is written; with no picture ever asked for
// there is no thread to join.
ScreenshotSaver::~ScreenshotSaver() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool ScreenshotSaver::save(const std::string& folder, const Pixels& pixels, ScreenshotAspect aspect) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The picture being written has already left the queue, so up to five can be unfinished at
    // once: one in hand and four waiting.
    if (waiting_.size() >= mostWaiting) return false;
    waiting_.push_back({folder, pixels, aspect});
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  // One condition serves both the saving thread and a caller waiting in saved(), so all are woken
  // and each tests its own condition.
  changed_.notify_all();
  return true;
}

std::vector<SavedPicture> ScreenshotSaver::saved(bool waitForAll) {
  std::unique_lock<std::mutex> lock(mutex_);
  // An empty queue is not enough: the picture being written is in neither waiting_ nor done_.
  if (waitForAll) changed_.wait(lock, [this] { return waiting_.empty() && !saving_; });
  std::vector<SavedPicture> out = std::move(done_);
  // A moved-from vector has no promised content, so it is emptied explicitly.
  done_.clear();
  return out;
}

bool ScreenshotSaver::busy() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return !waiting_.empty() || saving_ || !done_.empty();
}

void ScreenshotSaver::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Ending does not cut the queue short: the thread returns only once waiting_ is empty too.
    changed_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // ending, and nothing waits
    Job job = std::move(waiting_.front());
    waiting_.pop_front();
    // Set before the lock is released, so saved(true) cannot take the emptied queue for finished
    // work.
    saving_ = true;
    // The slow encoding and writing run without the lock, so save() and busy() are not held up by
    // the disk.
    lock.unlock();
    SavedPicture picture = saveScreenshot(job.folder, job.pixels, job.aspect);
    lock.lock();
    saving_ = false;
    done_.push_back(std::move(picture));
    changed_.notify_all();
  }
}

}  // namespace qx::sdl
