// The error stop: the error's message in the window until the player has read it.
#pragma once

#include <string>

namespace qx::sdl {

class SdlHost;

// The program stopped with an error: its line stays over the picture, as on
// the reference machine, until a key, a controller button or the close
// button. F11 and F12 still act meanwhile, and an end signal ends the program
// with its own status (ProgramEnd).
class ErrorStop {
 public:
  static void hold(SdlHost& host, const std::string& errorLine);
};

}  // namespace qx::sdl
