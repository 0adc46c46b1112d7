// The file names of F12's pictures.
#include "hosts/sdl/screenshot.h"

#include <sys/stat.h>

namespace qx::sdl {

std::string freeScreenshotName(const std::string& directory) {
  for (int n = 1;; ++n) {
    std::string name = "quorvix-" + std::to_string(n) + ".png";
    std::string path = directory == "." ? name : directory + "/" + name;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return path;
  }
}

}  // namespace qx::sdl
