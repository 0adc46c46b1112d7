// The local time of day and date of a moment, on Linux and on Windows alike.
#pragma once

#include <ctime>
#include <string>

namespace qx {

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

// Today's date, as a recording's header has it: "2026-12-20".
inline std::string todaysDate() {
  const std::tm local = localTime(std::time(nullptr));
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

}  // namespace qx
