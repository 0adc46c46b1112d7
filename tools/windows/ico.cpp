// quorvix-ico: the icon picture (a four-colour PNG) as a Windows icon file with the sizes
// Windows asks for: 16, 24, 32, 48, 64 and 256 pixels square.
//
// usage: quorvix-ico IN.png OUT.ico
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/palette.h"
#include "tools/arrconv/arr_format.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(Bytes& out, unsigned value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// The picture at size x size: each pixel the highest colour number of the block of the
// picture it covers, so that the court's one-pixel lines and the sprites' edges do not drop
// out when it shrinks; each pixel a square of pixels when it grows by a whole factor.
qx::arr::Picture resized(const qx::arr::Picture& picture, int size) {
  qx::arr::Picture out{size, size, {}};
  out.colours.resize(static_cast<std::size_t>(size * size));
  const auto from = [size](int at, int whole) { return at * whole / size; };
  const auto to = [size](int at, int whole) {
    return std::max(at * whole / size + 1, ((at + 1) * whole + size - 1) / size);
  };
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      std::uint8_t colour = 0;
      for (int sy = from(y, picture.height); sy < to(y, picture.height); ++sy) {
        for (int sx = from(x, picture.width); sx < to(x, picture.width); ++sx) {
          colour = std::max(colour, picture.at(sx, sy));
        }
      }
      out.colours[static_cast<std::size_t>(y * size + x)] = colour;
    }
  }
  return out;
}

// One image of the file: a 32-bit device-independent bitmap, bottom row first, opaque,
// followed by its (empty) transparency mask.
Bytes bitmapImage(const qx::arr::Picture& picture) {
  Bytes image;
  put32(image, 40);  // BITMAPINFOHEADER
  put32(image, static_cast<unsigned>(picture.width));
  put32(image, static_cast<unsigned>(picture.height * 2));  // the colours and the mask
  put16(image, 1);
  put16(image, 32);
  for (int field = 0; field < 6; ++field) put32(image, 0);
  for (int y = picture.height - 1; y >= 0; --y) {
    for (int x = 0; x < picture.width; ++x) {
      const qx::Rgb colour = qx::palette[picture.at(x, y) & 3];
      image.insert(image.end(), {colour.blue, colour.green, colour.red, 0xFF});
    }
  }
  const std::size_t maskRowBytes = static_cast<std::size_t>((picture.width + 31) / 32 * 4);
  image.resize(image.size() + maskRowBytes * static_cast<std::size_t>(picture.height), 0);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: quorvix-ico IN.png OUT.ico\n", stderr);
    return 2;
  }
  try {
    const qx::arr::Picture picture = qx::arr::readPng(argv[1]);
    if (picture.width != picture.height || picture.width < 16 || picture.width > 256) {
      throw qx::arr::FormatError("the icon must be a square of 16 to 256 pixels");
    }
    std::vector<qx::arr::Picture> sizes;
    for (const int size : {256, 64, 48, 32, 24, 16}) sizes.push_back(resized(picture, size));

    std::vector<Bytes> images;
    for (const auto& size : sizes) images.push_back(bitmapImage(size));
    Bytes file;
    put16(file, 0);  // ICONDIR: reserved, an icon, the number of images
    put16(file, 1);
    put16(file, static_cast<unsigned>(images.size()));
    std::size_t offset = 6 + 16 * images.size();
    for (std::size_t i = 0; i < images.size(); ++i) {
      file.push_back(static_cast<std::uint8_t>(sizes[i].width));  // 256 is written as 0
      file.push_back(static_cast<std::uint8_t>(sizes[i].height));
      file.push_back(0);  // no palette
      file.push_back(0);
      put16(file, 1);   // planes
      put16(file, 32);  // bits per pixel
      put32(file, static_cast<unsigned>(images[i].size()));
      put32(file, static_cast<unsigned>(offset));
      offset += images[i].size();
    }
    for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
    qx::arr::writeBytes(argv[2], file);
  } catch (const qx::arr::FormatError& error) {
    std::fprintf(stderr, "quorvix-ico: %s\n", error.what());
    return 1;
  }
  return 0;
}
