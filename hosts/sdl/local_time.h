// The local time of day and date of a moment, on Linux and on Windows alike.
#pragma once

#include <ctime>

namespace qx::sdl {

// The broken-down local time of seconds since the epoch.
inline std::tm localTime(std::time_t seconds) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  return local;
}

}  // namespace qx::sdl
