// Running quorvix-headless in a scratch directory.
#include "tests/support/headless_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qx::test {

// The array is writable because mkdtemp puts the real name over the X's in place. directory_ has
// to be set before the title file is written, since path() builds on it.
Scratch::Scratch() {
  char pattern[] = "/tmp/qx-run-XXXXXX";
  directory_ = ::mkdtemp(pattern);
  write("qxtitle.arr", titleFile(16, 4, 3));
}

Scratch::~Scratch() { std::system(("rm -rf '" + directory_ + "'").c_str()); }

void Scratch::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path(name), std::ios::binary) << bytes;
}

std::string Scratch::read(const std::string& name) const {
  std::ifstream in(path(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The shell changes into the directory first, so script.txt and stderr.txt can be relative names.
// Arguments are wrapped in single quotes to keep spaces, so an argument must not hold a single
// quote itself.
HeadlessRun Scratch::run(const std::string& script, const std::vector<std::string>& arguments) const {
  write("script.txt", script);
  std::string command = "cd '" + directory_ + "' && '" QX_HEADLESS_PATH "' --data-dir '" + directory_ + "/nodata'";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  command += " script.txt 2> stderr.txt";
  const int raw = std::system(command.c_str());
  HeadlessRun result;
  // system() gives a wait status, not an exit code: an exit with 1 arrives as 256 on Linux. -1
  // stands for a shell that did not exit normally.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.stderrText = read("stderr.txt");
  return result;
}

std::string titleFile(int widthPixels, int height, int colour) {
  const int widthBits = widthPixels * 2;
  // Two bits a pixel, rounded up to whole bytes: 16 pixels are 32 bits, so 4 bytes a row. With
  // height 4 the length is 4 + 16 = 20, the first 4 being the width and height words.
  const int rowBytes = (widthBits + 7) / 8;
  const int length = 4 + rowBytes * height;
  std::string bytes = {'\xFD',
                       0,
                       0,
                       0,
                       0,
                       static_cast<char>(length & 0xFF),
                       static_cast<char>(length >> 8),
                       static_cast<char>(widthBits & 0xFF),
                       static_cast<char>(widthBits >> 8),
                       static_cast<char>(height & 0xFF),
                       static_cast<char>(height >> 8)};
  // Multiplying by 0x55 repeats a colour from 0 to 3 in all four pixels of a byte: 2 gives 0xAA, 3
  // gives 0xFF.
  const auto pattern = static_cast<char>(colour * 0x55);
  for (int i = 0; i < rowBytes * height; ++i) bytes += pattern;
  return bytes;
}

}  // namespace qx::test
