// An in-process host for unit tests: program time moves only when the game waits.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace qx::test {

struct ToneRecord {
  std::int64_t startUs = 0;
  int frequencyHz = 0;
  float durationTicks = 0;
  std::int64_t durationUs = 0;
};

class TestHost : public Host {
 public:
  void attach(Platform& platform) override { platform_ = &platform; }
  std::int64_t nowUs() override { return nowUs_; }
  void waitUntilUs(std::int64_t untilUs) override;
  void showPicture(const GraphicsScreen& screen) override {
    shown = screen.pixels();
    ++picturesShown;
    if (onShow) onShow();
  }
  void startTone(int frequencyHz, float durationTicks, std::int64_t startUs, std::int64_t durationUs) override {
    tones.push_back({startUs, frequencyHz, durationTicks, durationUs});
  }
  TimeOfDay timeOfDay() override { return clock; }
  MachineRules rules() override { return machineRules; }
  std::string dataDirectory() override { return dataDir; }
  void programEnds(int status, const std::string& errorLine) override {
    endStatus = status;
    endLine = errorLine;
  }

  // Keys to press once program time reaches atUs (in order of time).
  void pressAt(std::int64_t atUs, std::string key) { scheduled_.emplace_back(atUs, std::move(key)); }
  // Press a key now.
  void press(const std::string& key) { platform_->keyboard().press(key); }

  std::vector<ToneRecord> tones;
  Pixels shown{};
  int picturesShown = 0;
  // Called after each picture is shown, for tests that follow when each one came.
  std::function<void()> onShow;
  TimeOfDay clock{};
  // The rules the platform keeps, read when it is made.
  MachineRules machineRules = MachineRules::current;
  std::string dataDir = ".";
  int endStatus = -1;
  std::string endLine;
  // Waiting longer than this in total throws, so a test that would hang fails.
  std::int64_t limitUs = 3'600'000'000;

 private:
  Platform* platform_ = nullptr;
  std::int64_t nowUs_ = 0;
  std::deque<std::pair<std::int64_t, std::string>> scheduled_;
};

// Thrown when a test's program waits past TestHost::limitUs.
struct TestTimeLimit {};

}  // namespace qx::test
