// quorvix: the game in a desktop window.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/flow.h"
#include "hosts/sdl/sdl_host.h"
#include "platform/platform.h"

int main(int, char**) {
  qx::sdl::SdlHost host;
  std::string error;
  // For the benchmark (bench/sdl/run.sh): how often the window is drawn.
  if (const char* stats = std::getenv("QX_SDL_STATS")) host.writeStatsTo(stats);
  if (!host.open(error)) {
    std::fprintf(stderr, "quorvix: %s\n", error.c_str());
    return 1;
  }
  int status = 1;
  {
    qx::Platform platform(host);
    status = qx::runProgram(platform);
  }
  host.close();
  return status;
}
