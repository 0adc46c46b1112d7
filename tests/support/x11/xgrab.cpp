// qx_xgrab: a screenshot of an X window as the X server holds it, written as a binary PPM.
//
// qx_xgrab WINDOW_ID OUT.ppm      (WINDOW_ID decimal or 0x-hex; "root" for the whole screen)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  // Status 2 is for wrong usage; the later failures, of display, window or output file, return 1.
  if (argc != 3) {
    std::fprintf(stderr, "usage: qx_xgrab WINDOW_ID OUT.ppm\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "qx_xgrab: cannot open the display\n");
    return 1;
  }
  // Base 0 lets strtoul read both decimal and 0x-prefixed numbers.
  const Window window = std::strcmp(argv[1], "root") == 0 ? DefaultRootWindow(display)
                                                          : static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) {
    std::fprintf(stderr, "qx_xgrab: no window %s\n", argv[1]);
    return 1;
  }
  // The size comes from the attributes just read, so the image covers the window without its
  // border. ZPixmap gives whole pixel values, which the colour masks below can be applied to.
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    std::fprintf(stderr, "qx_xgrab: cannot read the window\n");
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "qx_xgrab: cannot write %s\n", argv[2]);
    return 1;
  }
  // Scales one colour field to 0-255. For mask 0xF800 the shift is 11 and top is 31, so a field of
  // 16 becomes 16 * 255 / 31 = 131. A zero mask must return early: the shift loop would find no
  // set bit to stop at, and top would be 0 as divisor.
  auto channel = [](unsigned long pixel, unsigned long mask) {
    if (mask == 0) return static_cast<unsigned char>(0);
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const unsigned long top = mask >> shift;
    return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / top);
  };
  // After this text header a P6 file is bare RGB triples, left to right and top to bottom with no
  // row padding, which is the order of the loops.
  std::fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      const unsigned char rgb[3] = {channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                                    channel(pixel, image->blue_mask)};
      std::fwrite(rgb, 1, 3, out);
    }
  }
  std::fclose(out);
  XDestroyImage(image);
  XCloseDisplay(display);
  return 0;
}
