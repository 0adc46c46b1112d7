// The headless host: the program on program time, driven by a script, writing what it shows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "hosts/headless/script.h"
#include "platform/host.h"
#include "platform/screen.h"

namespace qx::headless {

struct Options {
  TimeOfDay clock;
  std::string dataDirectory;
  std::string tonesPath;
  std::string endTextPath;
  std::string endDumpPath;
};

// A file the script asked for could not be written.
struct OutputError {
  std::string message;
};

// Program time moves only while the program waits, as fast as the processor
// allows; the script's commands run at the program times their waits reach.
class HeadlessHost : public Host {
 public:
  HeadlessHost(std::vector<Command> script, Options options);
  ~HeadlessHost() override;

  // The game's state as JSON, for the script's state command.
  void setStateReporter(std::function<std::string()> reporter) { stateReporter_ = std::move(reporter); }
  // Called at the start of every frame, for tests that watch each frame.
  void setFrameObserver(std::function<void()> observer) { frameObserver_ = std::move(observer); }
  // Run the script's commands that come before its first wait.
  void start() { runScript(); }

  void attach(Platform& platform) override { platform_ = &platform; }
  std::int64_t nowUs() override { return nowUs_; }
  void waitUntilUs(std::int64_t untilUs) override;
  void pumpInput() override { deliverScriptEnd(); }
  void showPicture(const GraphicsScreen& screen) override { shown_ = screen.pixels(); }
  void startTone(int frequencyHz, float durationTicks, std::int64_t startUs, std::int64_t durationUs) override;
  void frameBegins() override;
  TimeOfDay timeOfDay() override;
  std::string dataDirectory() override { return options_.dataDirectory; }
  void programEnds(int status, const std::string& errorLine) override;

  std::int64_t framesBegun() const { return framesBegun_; }
  const Pixels& shownPicture() const { return shown_; }

 private:
  enum class Blocked { no = 0, wait = 1, frames = 2 };

  void runScript();
  void runCommand(const Command& command);
  void deliverScriptEnd();
  void writeFile(const std::string& path, const std::string& bytes);

  std::vector<Command> script_;
  std::size_t next_ = 0;
  Blocked blocked_ = Blocked::no;
  std::int64_t waitUntilUs_ = 0;
  std::int64_t framesTarget_ = 0;
  bool scriptEnded_ = false;
  bool endDelivered_ = false;

  Options options_;
  Platform* platform_ = nullptr;
  std::function<std::string()> stateReporter_;
  std::function<void()> frameObserver_;
  std::int64_t nowUs_ = 0;
  std::int64_t framesBegun_ = 0;
  Pixels shown_{};
  std::FILE* tones_ = nullptr;
};

// Program milliseconds as the runner writes them: whole, or with three decimals.
std::string formatMs(std::int64_t us);

}  // namespace qx::headless
