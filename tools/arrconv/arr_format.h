// Four-colour pictures and the title image file: packing, unpacking and their PNG form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace qx::arr {

// The largest picture the title can show at (0, 10).
inline constexpr int maxWidthPixels = 320;
inline constexpr int maxHeightRows = 190;
// The title buffer: the most data bytes a file may carry.
inline constexpr std::size_t maxDataBytes = 6002;
inline constexpr std::size_t fileHeaderBytes = 7;
inline constexpr std::size_t spriteHeaderBytes = 4;
// The display segment the picture is saved from; the load does not use it.
inline constexpr std::uint16_t savedSegment = 0xB800;
inline constexpr std::uint16_t savedOffset = 0;

// A picture that cannot be converted, with the reason in words.
struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Colour numbers 0-3, row by row, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> colours;

  std::uint8_t at(int x, int y) const { return colours[static_cast<std::size_t>(y * width + x)]; }
};

// The number of data bytes (L) of a picture of this size.
std::size_t dataBytes(int widthPixels, int heightRows);

// The whole file for a picture. Throws FormatError when it does not fit the limits.
std::vector<std::uint8_t> encodeFile(const Picture& picture);

// The picture held by a file's bytes. Throws FormatError for anything the title
// could not show: a wrong mark, a short file, a length or size out of limits.
Picture decodeFile(std::span<const std::uint8_t> file);

// The picture of RGB or RGBA pixels that are all palette colours; throws
// FormatError naming the first pixel that is not.
Picture pictureFromRgb(std::span<const std::uint8_t> pixels, int width, int height, int channels);

// The picture as RGB bytes in the palette's colours.
std::vector<std::uint8_t> rgbFromPicture(const Picture& picture);

// PNG files of pictures. Throw FormatError on failure.
Picture readPng(const std::string& path);
void writePng(const std::string& path, const Picture& picture);
// Any RGB pixels (three bytes a pixel, row by row), as an RGB PNG.
void writeRgbPng(const std::string& path, std::span<const std::uint8_t> rgb, int width, int height);

// Whole files as bytes. Throw FormatError on failure.
std::vector<std::uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace qx::arr
