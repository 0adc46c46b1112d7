// The tone log and the drawing statistics, as the window's tests and benchmark read them.
#include "hosts/sdl/run_logs.h"

#include "platform/services/file_service.h"
#include "platform/services/tone_log.h"

namespace qx::sdl {

namespace {

// The statistics have a line this often in program time.
constexpr std::int64_t statsEveryUs = 250'000;

// Null comes back both for a log that is turned off and for one that could not be opened, so the
// methods below need only the one null check.
std::FILE* openLog(const std::string& path) {
  if (path.empty()) return nullptr;
  std::FILE* file = openFile(path, "w");
  if (file == nullptr) std::fprintf(stderr, "quorvix: cannot write %s\n", path.c_str());
  return file;
}

}  // namespace

RunLogs::RunLogs(const std::string& tonesPath, const std::string& statsPath)
    : tones_(openLog(tonesPath)), stats_(openLog(statsPath)) {}

// The statistics are closed here only if closed() was never called, since that leaves stats_ null.
RunLogs::~RunLogs() {
  if (tones_ != nullptr) std::fclose(tones_);
  if (stats_ != nullptr) std::fclose(stats_);
}

void RunLogs::opened(const char* rendererKind) {
  if (stats_ != nullptr) std::fprintf(stats_, "# renderer %s\n", rendererKind);
}

void RunLogs::tone(std::int64_t startUs, int frequencyHz, float durationTicks) {
  if (tones_ == nullptr) return;
  std::fputs(toneLogLine(startUs, frequencyHz, durationTicks).c_str(), tones_);
  std::fflush(tones_);
}

// The next line is due a full interval after this one, not after the moment it was due: lines at 0
// and 260,000 us put the next at 510,000 or later, so a long wait gives one line and no burst.
void RunLogs::waited(std::int64_t nowUs, std::int64_t presents) {
  if (stats_ == nullptr || nowUs < nextStatsUs_) return;
  std::fprintf(stats_, "%lld %lld\n", static_cast<long long>(nowUs), static_cast<long long>(presents));
  std::fflush(stats_);
  nextStatsUs_ = nowUs + statsEveryUs;
}

void RunLogs::closed(std::int64_t nowUs, std::int64_t presents) {
  if (stats_ == nullptr) return;
  std::fprintf(stats_, "%lld %lld\n", static_cast<long long>(nowUs), static_cast<long long>(presents));
  std::fclose(stats_);
  // Null keeps the destructor from closing the file a second time.
  stats_ = nullptr;
}

}  // namespace qx::sdl
