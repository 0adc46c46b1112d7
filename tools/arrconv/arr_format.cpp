// Packing pictures into the title image file and back, and reading and writing their PNG form.
#include "tools/arrconv/arr_format.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/files.h"
#include "platform/palette.h"

namespace qx::arr {

namespace {

// Two bits a pixel, rounded up to whole bytes: a width of 5 is 10 bits, and (10 + 7) / 8 gives 2
// bytes.
std::size_t rowBytes(int widthPixels) { return (static_cast<std::size_t>(widthPixels) * 2 + 7) / 8; }

// Writes the low 16 bits only, low byte first: 0x1234 goes out as 34 12.
void putLittleEndian(std::vector<std::uint8_t>& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// Reads the bytes at and at + 1 without a range check, so the caller must know that both exist;
// decodeFile checks the file's size against both headers first.
std::size_t littleEndian(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::size_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::string hexColour(const std::uint8_t* rgb) {
  // Room for the hash sign, six digits and the closing null.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb[0], rgb[1], rgb[2]);
  return text;
}

std::string paletteList() {
  // Indexed by colour number, so the names must keep the order of the palette and there must be
  // one for each of its entries.
  static const char* const names[] = {"black", "cyan", "magenta", "white"};
  std::string list;
  for (std::size_t colour = 0; colour < palette.size(); ++colour) {
    const std::uint8_t rgb[] = {palette[colour].red, palette[colour].green, palette[colour].blue};
    if (!list.empty()) list += ", ";
    list += std::to_string(colour) + " " + names[colour] + " " + hexColour(rgb);
  }
  return list;
}

// Throws unless the title can hold the picture. Sizes below 1 are refused first, so the later
// conversions to std::size_t never see a negative number and rowBytes() is at least 1 when it
// divides.
void checkSize(int width, int height) {
  if (width < 1 || height < 1) throw FormatError("the picture is empty");
  if (width > maxWidthPixels) {
    throw FormatError("the picture is " + std::to_string(width) + " pixels wide; at most " +
                      std::to_string(maxWidthPixels) + " fit on the screen");
  }
  if (height > maxHeightRows) {
    throw FormatError("the picture is " + std::to_string(height) + " rows high; at most " +
                      std::to_string(maxHeightRows) + " fit on the screen below row 10");
  }
  // The byte limit is checked apart from the width and height, as it bounds the two together.
  const std::size_t length = dataBytes(width, height);
  if (length > maxDataBytes) {
    // The space left after the sprite's header, divided by the bytes of one row and rounded down
    // to whole rows.
    const std::size_t rowsThatFit = (maxDataBytes - spriteHeaderBytes) / rowBytes(width);
    throw FormatError("a picture of " + std::to_string(width) + " x " + std::to_string(height) + " needs " +
                      std::to_string(length) + " data bytes; the title holds at most " + std::to_string(maxDataBytes) +
                      " (" + std::to_string(rowsThatFit) + " rows at this width)");
  }
}

}  // namespace

std::size_t dataBytes(int widthPixels, int heightRows) {
  return spriteHeaderBytes + rowBytes(widthPixels) * static_cast<std::size_t>(heightRows);
}

// The file is the mark, the saved segment and offset and the data length, then the data: width in
// bits, height and the packed rows. The length counts the width and height words as well as the
// rows, but not the file header before them.
std::vector<std::uint8_t> encodeFile(const Picture& picture) {
  checkSize(picture.width, picture.height);
  const std::size_t length = dataBytes(picture.width, picture.height);
  std::vector<std::uint8_t> file;
  file.reserve(fileHeaderBytes + length);
  file.push_back(imageFileMark);
  putLittleEndian(file, savedSegment);
  putLittleEndian(file, savedOffset);
  putLittleEndian(file, length);
  putLittleEndian(file, static_cast<std::size_t>(picture.width) * 2);
  putLittleEndian(file, static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    const std::size_t rowStart = file.size();
    // Each row starts on a new byte. Filling with zeros first lets the pixels be ORed in and
    // leaves the unused bits at the end of a row 0.
    file.resize(rowStart + rowBytes(picture.width), 0);
    for (int x = 0; x < picture.width; ++x) {
      // The leftmost pixel of a byte takes its top two bits: x = 5 goes into byte 1 of the row,
      // shifted left by 6 - 2 * 1 = 4.
      file[rowStart + static_cast<std::size_t>(x / 4)] |=
          static_cast<std::uint8_t>((picture.at(x, y) & 3) << (6 - 2 * (x % 4)));
    }
  }
  return file;
}

// The checks run in the order in which the fields are needed, so nothing is read before the file
// is known to hold it. Bytes after the stated data length are ignored, and so is data beyond the
// rows that the width and height call for.
Picture decodeFile(std::span<const std::uint8_t> file) {
  if (file.empty() || file[0] != imageFileMark) {
    throw FormatError("not a title image file: the first byte is not FD (hexadecimal)");
  }
  if (file.size() < fileHeaderBytes + spriteHeaderBytes) {
    throw FormatError("the file ends inside its header (" + std::to_string(file.size()) + " bytes)");
  }
  const std::size_t length = littleEndian(file, 5);
  if (length < spriteHeaderBytes || length > maxDataBytes) {
    throw FormatError("the data length is " + std::to_string(length) + "; it must be 4 to " +
                      std::to_string(maxDataBytes));
  }
  if (file.size() < fileHeaderBytes + length) {
    throw FormatError("the data length is " + std::to_string(length) + " but the file holds only " +
                      std::to_string(file.size() - fileHeaderBytes) + " data bytes");
  }
  // The width is stored in bits, two to a pixel, so 640 means 320 pixels and an odd number cannot
  // be right.
  const std::size_t widthBits = littleEndian(file, fileHeaderBytes);
  const int height = static_cast<int>(littleEndian(file, fileHeaderBytes + 2));
  if (widthBits % 2 != 0) throw FormatError("the width is an odd number of bits (" + std::to_string(widthBits) + ")");
  const int width = static_cast<int>(widthBits / 2);
  // checkSize is called here for its messages: each of these conditions makes it throw. The byte
  // limit needs no check of its own, since length is already within it and the rows must fit in
  // length.
  if (width > maxWidthPixels || height > maxHeightRows || width < 1 || height < 1) checkSize(width, height);
  const std::size_t needed = dataBytes(width, height);
  if (needed > length) {
    throw FormatError("the rows of a " + std::to_string(width) + " x " + std::to_string(height) + " picture need " +
                      std::to_string(needed) + " data bytes but the data length is " + std::to_string(length));
  }

  Picture picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height))};
  const std::uint8_t* rows = file.data() + fileHeaderBytes + spriteHeaderBytes;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t byte = rows[static_cast<std::size_t>(y) * rowBytes(width) + static_cast<std::size_t>(x / 4)];
      // Undoes the packing of encodeFile: for x = 5, byte 1 is shifted right by 4 and the mask
      // keeps that pixel's two bits.
      picture.colours[static_cast<std::size_t>(y * width + x)] = (byte >> (6 - 2 * (x % 4))) & 3;
    }
  }
  return picture;
}

// Expects rows without padding, 3 or 4 bytes a pixel. A pixel must match a palette entry exactly,
// and the entry's index becomes its colour number; nothing is rounded to the nearest colour. The
// first pixel that does not fit throws, with its place counted from 0.
Picture pictureFromRgb(std::span<const std::uint8_t> pixels, int width, int height, int channels) {
  Picture picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height))};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* rgb = pixels.data() + static_cast<std::size_t>((y * width + x) * channels);
      const std::string where = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      // The fourth byte exists only when there are four channels, so the count is tested before it
      // is read.
      if (channels == 4 && rgb[3] != 0xFF) {
        throw FormatError(where + " is not opaque (alpha " + std::to_string(rgb[3]) + ")");
      }
      std::size_t colour = 0;
      while (colour < palette.size() &&
             (rgb[0] != palette[colour].red || rgb[1] != palette[colour].green || rgb[2] != palette[colour].blue)) {
        ++colour;
      }
      if (colour == palette.size()) {
        throw FormatError(where + " is " + hexColour(rgb) + ", which is not one of the four colours (" + paletteList() +
                          ")");
      }
      picture.colours[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(colour);
    }
  }
  return picture;
}

std::vector<std::uint8_t> rgbFromPicture(const Picture& picture) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(picture.colours.size() * 3);
  for (const std::uint8_t colour : picture.colours) {
    // The mask keeps the index within the four colours whatever the byte holds.
    const Rgb& c = palette[colour & 3];
    rgb.insert(rgb.end(), {c.red, c.green, c.blue});
  }
  return rgb;
}

Picture readPng(const std::string& path) {
  int width = 0;
  int height = 0;
  int channels = 0;
  if (!stbi_info(path.c_str(), &width, &height, &channels)) {
    throw FormatError(std::string("cannot be read as a PNG (") + stbi_failure_reason() + ")");
  }
  // Refuse an oversized picture before decoding it.
  checkSize(width, height);
  // Two channels are grey with alpha and four are colour with alpha; both are loaded as four so
  // that pictureFromRgb can refuse pixels that are not opaque. Plain grey and plain colour are
  // loaded as three.
  const int wanted = channels == 2 || channels == 4 ? 4 : 3;
  // The owning pointer frees the pixels also when pictureFromRgb throws.
  const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load(path.c_str(), &width, &height, &channels, wanted),
                                                         stbi_image_free);
  if (!pixels) throw FormatError(std::string("cannot be read as a PNG (") + stbi_failure_reason() + ")");
  const std::span<const std::uint8_t> bytes(pixels.get(), static_cast<std::size_t>(width * height * wanted));
  return pictureFromRgb(bytes, width, height, wanted);
}

namespace {

// PNG stores its numbers high byte first, unlike the title image file.
void putBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// A PNG chunk: its length, type and data, and the CRC-32 of the type and data.
void putChunk(std::string& out, const char* type, std::string_view data) {
  putBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + std::string(data);
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char byte : body) {
    crc ^= static_cast<std::uint8_t>(byte);
    // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // applied only for a set bit, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
  }
  out += body;
  putBigEndian(out, crc ^ 0xFFFFFFFF);
}

}  // namespace

// The picture's colour numbers as they are, two bits a pixel with the palette
// as the PNG's own: a quarter of the rows to compress, and the smallest file
// (the page's 512-pixel icon: a fifth of one in full colour).
void writePng(const std::string& path, const Picture& picture) {
  // The same rounding as rowBytes(): a width of 5 gives (5 + 3) / 4 = 2 bytes. Each row has one
  // byte more in front, for its filter type.
  const std::size_t rowSize = (static_cast<std::size_t>(picture.width) + 3) / 4;
  std::vector<std::uint8_t> rows;
  rows.reserve((rowSize + 1) * static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    rows.push_back(0);  // no filter
    const std::size_t start = rows.size();
    rows.resize(start + rowSize, 0);
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t colour = picture.colours[static_cast<std::size_t>(y * picture.width + x)] & 3;
      // PNG also puts the leftmost pixel in the highest bits, so the packing matches encodeFile.
      rows[start + static_cast<std::size_t>(x / 4)] |= static_cast<std::uint8_t>(colour << (6 - 2 * (x % 4)));
    }
  }
  int packedSize = 0;
  unsigned char* packed = stbi_zlib_compress(rows.data(), static_cast<int>(rows.size()), &packedSize, 8);
  if (packed == nullptr) throw FormatError("cannot write " + path);
  // The compressed bytes are copied so that the library's buffer can be freed at once.
  const std::string idat(reinterpret_cast<const char*>(packed), static_cast<std::size_t>(packedSize));
  STBIW_FREE(packed);
  std::string header;
  putBigEndian(header, static_cast<std::uint32_t>(picture.width));
  putBigEndian(header, static_cast<std::uint32_t>(picture.height));
  // The length is given because the string holds zero bytes, at the first of which it would
  // otherwise end.
  header += std::string("\x02\x03\x00\x00\x00", 5);  // 2 bits, palette, deflate, no filter choice, no interlace
  std::string colours;
  for (const Rgb& c : palette)
    colours += {static_cast<char>(c.red), static_cast<char>(c.green), static_cast<char>(c.blue)};
  std::string file = "\x89PNG\r\n\x1a\n";
  // PNG wants the header first, the palette before the pixel data and the end chunk last. The
  // palette goes out in its own order, so the numbers in the rows keep their colours.
  putChunk(file, "IHDR", header);
  putChunk(file, "PLTE", colours);
  putChunk(file, "IDAT", idat);
  putChunk(file, "IEND", "");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  // Closing flushes what is still buffered, so the test after it also catches a write that fails
  // only then.
  out.close();
  if (!out) throw FormatError("cannot write " + path);
}

void writeRgbPng(const std::string& path, std::span<const std::uint8_t> rgb, int width, int height) {
  // The size is worked out in std::size_t and tested first, so the library is never handed fewer
  // bytes than it will read.
  if (rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3 ||
      stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) == 0) {
    throw FormatError("cannot write " + path);
  }
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FormatError("cannot be opened");
  // Stream buffer iterators take every byte as it is, white space too. An empty file gives an
  // empty vector, which decodeFile refuses.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw FormatError("cannot be read");
  return bytes;
}

void writeBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw FormatError("cannot write " + path);
}

}  // namespace qx::arr
