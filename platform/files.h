// The title image file: loading it into a caller's buffer, and the numbered file errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qx {

// A numbered file error of the load, which the caller may recover from.
struct FileError {
  int number = 0;
};

namespace fileErrors {
inline constexpr int illegalFunctionCall = 5;
inline constexpr int fileNotFound = 53;
inline constexpr int badFileMode = 54;
inline constexpr int deviceIoError = 57;
inline constexpr int inputPastEnd = 62;
inline constexpr int badFileName = 64;
inline constexpr int diskNotReady = 71;
}  // namespace fileErrors

// The message of an error number, as the program shows it.
std::string fileErrorMessage(int number);

// The program line named in the stop message of the title load.
inline constexpr int titleLoadLine = 11012;

// The first byte of an image file.
inline constexpr std::uint8_t imageFileMark = 0xFD;

// Read the data of the image file at path into buffer. Throws FileError.
// Refuses (error 54) a file whose data length is 0, larger than the buffer,
// or whose rows would not fit in it; never reads past the file or writes past
// the buffer.
void loadImageFile(const std::string& path, std::span<std::uint8_t> buffer);

}  // namespace qx
