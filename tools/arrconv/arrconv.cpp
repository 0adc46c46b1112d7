// arrconv: a four-colour PNG to a title image file, and a title image file back to a PNG.
#include <cstdio>
#include <string>
#include <string_view>

#include "tools/arrconv/arr_format.h"

namespace {

// Picks the direction from the first argument and passes the picture straight from reader to
// writer. The exit status is 0 when done, 1 for a file or picture that is refused, and 2 for a
// wrong command line.
int usage() {
  std::fputs(
      "usage: arrconv to-arr IN.png OUT.arr   a PNG of the four colours, at most 320 x 190\n"
      "       arrconv to-png IN.arr OUT.png   the picture of a title image file\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  const std::string_view command = argv[1];
  const std::string in = argv[2];
  const std::string out = argv[3];
  try {
    if (command == "to-arr") {
      const qx::arr::Picture picture = qx::arr::readPng(in);
      // The encoding finishes before the output is opened, so a refused picture leaves an existing
      // file untouched.
      qx::arr::writeBytes(out, qx::arr::encodeFile(picture));
    } else if (command == "to-png") {
      qx::arr::writePng(out, qx::arr::decodeFile(qx::arr::readBytes(in)));
    } else {
      return usage();
    }
  } catch (const qx::arr::FormatError& error) {
    std::fprintf(stderr, "arrconv: %s: %s\n", in.c_str(), error.what());
    return 1;
  }
  return 0;
}
