// The headless host: the program on program time, driven by a script, writing what it shows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosts/headless/output_file.h"
#include "hosts/headless/run_observer.h"
#include "hosts/headless/script.h"
#include "online/online_keys.h"
#include "online/session.h"
#include "online/watch.h"
#include "platform/host.h"
#include "platform/replay_file.h"
#include "platform/screen.h"
#include "platform/services/tone_log.h"
#include "program/key_source.h"

namespace qx::headless {

struct Options {
  TimeOfDay clock;
  std::string dataDirectory;
  std::string tonesPath;
  std::string endTextPath;
  std::string endDumpPath;
  // A replay to play: its keys enter at their program times, and the program
  // ends where the recorded one did (or where the file stops short).
  const replay::Replay* replay = nullptr;
  // An online game: the script's keys (but F8) go to the session, and program
  // time passes only as far as the session lets it (held, in real time, while
  // the other side is behind).
  online::Session* session = nullptr;
  // The match's watchers (the host of an online game): each is given the recording as it goes.
  online::WatchServer* watchers = nullptr;
  // A replay still being made (a match watched live): its lines come from here while it plays.
  ReplayFeed* feed = nullptr;
  // Keep program time to real time, as a window does: a wait ends no sooner than real time since the
  // program's start, less the time held for the other side of an online game (held, program time stops as
  // in a pause and does not catch up). Pacing only: the program computes the same.
  bool realTime = false;
  // Write the real times of an online game here (timingLine): for the online benchmark.
  std::string timingPath;
};

// The exit status of a run that failed: a script that cannot be read or run
// to its end, a file that cannot be written.
inline constexpr int runFailureStatus = 2;

// Program time stops here, a limit no script reaches in earnest (some 146,000 years).
inline constexpr std::int64_t maxProgramTimeUs = std::int64_t{1} << 62;

// A frames command fails when no frame begins in this much program time.
inline constexpr std::int64_t frameGapLimitUs = 600'000'000;

// Program time moves only while the program waits, as fast as the processor
// allows; the script's commands run at the program times their waits reach,
// read from the script only then. A failure of the run (a script error, a
// file that cannot be written, a frames command that cannot finish) writes
// its message to stderr and ends the program with runFailureStatus; a stop
// signal ends it with 128 + the signal at the next host call. Throws
// OutputError when the tone log cannot be made.
class HeadlessHost : public Host {
 public:
  HeadlessHost(std::unique_ptr<CommandSource> script, Options options);
  HeadlessHost(std::vector<Command> script, Options options);
  ~HeadlessHost() override;

  // The game's state as JSON, for the script's state command.
  void setStateReporter(std::function<std::string()> reporter) { stateReporter_ = std::move(reporter); }
  // The paddle key that moves the player's paddle toward the ball now ("" for none), for the script's follow.
  void setFollower(std::function<std::string()> follower) { follower_ = std::move(follower); }
  // Called at the start of every frame, for tests that watch each frame.
  void setFrameObserver(std::function<void()> observer) { frameObserver_ = std::move(observer); }
  // Hand every picture shown and every tone to this observer too (nullptr: none).
  void setRunObserver(RunObserver* observer) { observer_ = observer; }
  // Run the script's commands that come before its first wait.
  void start() { runScript(); }

  void attach(Platform& platform) override { platform_ = &platform; }
  std::int64_t nowUs() override { return nowUs_; }
  void waitUntilUs(std::int64_t untilUs) override;
  void idleUntilUs(std::int64_t untilUs) override;
  void pumpInput() override;
  // Nothing is copied: a shot asks the platform for the picture shown last; an
  // observer is handed the picture as it is shown.
  void showPicture(const GraphicsScreen& screen) override;
  void startTone(int frequencyHz, float durationTicks, std::int64_t startUs, std::int64_t durationUs) override;
  void frameBegins() override;
  TimeOfDay timeOfDay() override;
  MachineRules rules() override;
  std::string dataDirectory() override { return options_.dataDirectory; }
  void programEnds(int status, const std::string& errorLine) override;

  // Put the tone log in place, whatever way the program ended; false (with
  // its message on stderr) when it cannot be written.
  bool finishToneLog();
  // The same for the timing file, after its last line ("end").
  bool finishTimingLog();

  std::int64_t framesBegun() const { return framesBegun_; }
  // The replay being played (nullptr: none), its one cursor.
  ReplayKeys* replayKeys() { return replayKeys_.get(); }
  // Before the program goes on from a snapshot of its run: program time and the replay's keys where it was.
  void resumeAt(std::int64_t atUs, std::size_t keysTaken) {
    nowUs_ = atUs;
    if (replayKeys_ != nullptr) replayKeys_->restartAt(keysTaken);
  }
  // The run failed (a script error, a file that cannot be written): its status is runFailureStatus.
  bool runFailed() const { return runFailed_; }

 private:
  enum class Blocked { no = 0, wait = 1, frames = 2 };

  void runScript();
  void runCommand(const Command& command);
  void deliverScriptEnd();
  // The program time of the key source's next event, or past every wait when none is known.
  std::int64_t nextEventUs() const;
  // Deliver the key source's next event, now: its keys, or its end (a replay's, where the recording ends).
  void playKeyEvent();
  // Let program time go to targetUs as a key source whose keys are not known
  // ahead allows, entering its keys at their times; holds while the other
  // side of an online game is behind.
  void runKeysTo(std::int64_t targetUs);
  void writeEndFiles();
  // Real time in microseconds (the steady clock, the same for every process of the machine).
  static std::int64_t realUs();
  // Program time as pacing allows it now: real time since the start, less the time held.
  std::int64_t pacedNowUs() const { return realUs() - realStartUs_ - heldUs_; }
  // With realTime, sleep until pacing allows program time to reach us.
  void paceTo(std::int64_t us);
  // Whether this step of an online wait was held for the other side: the time held is counted.
  void countHold(bool held);
  void timingLine(const std::string& line);
  // The timing log's word of each change of the player whose keys steer, with the input delay then.
  void tellMoment();
  // End the program now on a stop signal that has come.
  void stopOnSignal();
  [[noreturn]] void failRun(const std::string& message);

  std::unique_ptr<CommandSource> script_;
  Blocked blocked_ = Blocked::no;
  std::int64_t waitUntilUs_ = 0;
  std::int64_t framesTarget_ = 0;
  std::int64_t blockedLine_ = 0;
  bool scriptEnded_ = false;
  bool endDelivered_ = false;
  bool runFailed_ = false;
  // Where the game's keys come from: the script's own, a replay's, or the online session's.
  PlayerKeys playerKeys_;
  std::unique_ptr<ReplayKeys> replayKeys_;
  // The session's keys, told to the timing log.
  class SessionKeys;
  std::unique_ptr<SessionKeys> onlineKeys_;
  KeySource* keys_ = &playerKeys_;
  std::string holdTold_;

  Options options_;
  Platform* platform_ = nullptr;
  std::function<std::string()> stateReporter_;
  std::function<void()> frameObserver_;
  std::function<std::string()> follower_;
  // The script's follow: until this program time, a paddle key toward the ball at every frame's start.
  std::int64_t followUntilUs_ = -1;
  RunObserver* observer_ = nullptr;
  std::int64_t nowUs_ = 0;
  std::int64_t framesBegun_ = 0;
  std::unique_ptr<WholeFile> tones_;

  std::int64_t realStartUs_ = 0;
  // Real time held for the other side in all, the longest hold, and since when this one (-1: not held).
  std::int64_t heldUs_ = 0;
  std::int64_t longestHoldUs_ = 0;
  std::int64_t holdSinceUs_ = -1;
  std::unique_ptr<WholeFile> timing_;
  int steeringTold_ = -1;
  // Keys of the session entered since the last picture shown: who pressed each, and its stamp.
  std::vector<online::SessionKey> unshown_;
};

}  // namespace qx::headless
