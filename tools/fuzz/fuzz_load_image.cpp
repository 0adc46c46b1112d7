// libFuzzer target: the title image load of arbitrary file contents, then the put of what it loaded.
//
// Beyond what the sanitizers catch, it stops on a load that gives an error other
// than a bad file (54) or a short one (62), or that accepts a file it should
// refuse, or whose buffer differs from the file's data bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/screen.h"

namespace {

constexpr std::size_t titleBufferBytes = 6002;
constexpr std::size_t fileHeaderBytes = 7;
constexpr int pictureX = 0;
constexpr int pictureY = 10;

void fail(const char* what) {
  std::fprintf(stderr, "fuzz_load_image: %s\n", what);
  std::abort();
}

// The input as a file of its own, removed again when the input is done.
class InputFile {
 public:
  InputFile(const std::uint8_t* data, std::size_t size) {
    const char* directory = std::getenv("TMPDIR");
    path_ = std::string(directory != nullptr && *directory != 0 ? directory : "/tmp") + "/qx_fuzz_XXXXXX";
    const int fd = ::mkstemp(path_.data());
    if (fd < 0) fail("cannot create the input file");
    std::size_t done = 0;
    while (done < size) {
      const ssize_t wrote = ::write(fd, data + done, size - done);
      if (wrote <= 0) fail("cannot write the input file");
      done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() { ::unlink(path_.c_str()); }

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::size_t littleEndian(const std::uint8_t* bytes) { return static_cast<std::size_t>(bytes[0] | bytes[1] << 8); }

// A successful load must have met every limit of the format and copied the data bytes exactly.
void checkAccepted(const std::uint8_t* data, std::size_t size, const std::vector<std::uint8_t>& buffer) {
  if (size < fileHeaderBytes + 4 || data[0] != qx::imageFileMark) fail("accepted a file without a whole header");
  const std::size_t length = littleEndian(data + 5);
  if (length < 4 || length > titleBufferBytes) fail("accepted a data length out of range");
  if (size < fileHeaderBytes + length) fail("accepted a file shorter than its data length");
  const std::size_t rowsBytes = (littleEndian(data + 7) + 7) / 8 * littleEndian(data + 9);
  if (4 + rowsBytes > titleBufferBytes) fail("accepted rows that do not fit the buffer");
  if (std::memcmp(buffer.data(), data + fileHeaderBytes, length) != 0) fail("the buffer differs from the data bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const InputFile input(data, size);

  // Heap buffers of the exact size, so that any access past them is caught.
  std::vector<std::uint8_t> buffer(titleBufferBytes);
  try {
    qx::loadImageFile(input.path(), buffer);
  } catch (const qx::FileError& error) {
    if (error.number != qx::fileErrors::badFileMode && error.number != qx::fileErrors::inputPastEnd) {
      fail(("unexpected error " + std::to_string(error.number)).c_str());
    }
    return 0;
  }
  checkAccepted(data, size, buffer);

  std::vector<std::uint16_t> words(titleBufferBytes / 2);
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = static_cast<std::uint16_t>(buffer[2 * i] | buffer[2 * i + 1] << 8);
  }
  qx::GraphicsScreen screen;
  try {
    screen.putSprite(pictureX, pictureY, words);
  } catch (const qx::SpriteOffScreen&) {
    // Too large for the screen at the title's place: error 5, which ends the program.
  }
  return 0;
}
