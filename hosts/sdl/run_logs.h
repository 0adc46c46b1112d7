// The window's logs for the tests and the benchmark: the tone log and the drawing statistics.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "hosts/sdl/window_observer.h"

namespace qx::sdl {

// Writes the tone log (platform/tone_log.h, the runner's format) and the
// statistics: "# renderer <kind>", then "<program time us> <presents>" four
// times a second of program time and once at the end. A file that cannot be
// made is said on standard error; the other is still written.
class RunLogs : public WindowObserver {
 public:
  // Empty paths: that log is not written.
  RunLogs(const std::string& tonesPath, const std::string& statsPath);
  RunLogs(const RunLogs&) = delete;
  RunLogs& operator=(const RunLogs&) = delete;
  ~RunLogs() override;

  void opened(const char* rendererKind) override;
  void tone(std::int64_t startUs, int frequencyHz, float durationTicks) override;
  void waited(std::int64_t nowUs, std::int64_t presents) override;
  void closed(std::int64_t nowUs, std::int64_t presents) override;

 private:
  std::FILE* tones_ = nullptr;
  std::FILE* stats_ = nullptr;
  std::int64_t nextStatsUs_ = 0;
};

}  // namespace qx::sdl
