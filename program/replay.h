// Recording the game as it goes and checking a recording as it plays: the replay file's checks and its writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/replay_file.h"
#include "platform/timeline.h"

namespace qx {

struct Game;

// The hash of a check: what the game shows and holds (docs/REPLAY.md).
std::uint64_t gameHash(const Game& game);

// The program's version and the build's id, as a recording names them.
std::string programVersion();
std::string buildId();

// What runProgram tells of the program's start and end besides its timeline.
class ReplayWatch : public TimelineWatcher {
 public:
  // The game exists; nothing has run yet.
  virtual void programStarts(Game& game) = 0;
  // Right after the start: the program goes on from a snapshot of its run at program time atUs.
  virtual void programResumes(std::int64_t) {}
  // The program ends with this status, the game as it ended.
  virtual void programEnded(int status) = 0;
};

// Two watches told the same, in turn: a recording beside a check of what is played.
class WatchPair : public ReplayWatch {
 public:
  WatchPair(ReplayWatch& first, ReplayWatch& second) : first_(first), second_(second) {}
  void programStarts(Game& game) override {
    first_.programStarts(game);
    second_.programStarts(game);
  }
  void keyEntered(std::int64_t atUs, const std::string& key) override {
    first_.keyEntered(atUs, key);
    second_.keyEntered(atUs, key);
  }
  void secondReached(std::int64_t atUs) override {
    first_.secondReached(atUs);
    second_.secondReached(atUs);
  }
  void waitEnded(std::int64_t fromUs, std::int64_t toUs) override {
    first_.waitEnded(fromUs, toUs);
    second_.waitEnded(fromUs, toUs);
  }
  void programEnded(int status) override {
    first_.programEnded(status);
    second_.programEnded(status);
  }

 private:
  ReplayWatch& first_;
  ReplayWatch& second_;
};

// The recording's header facts that only its host knows.
struct RecordingInfo {
  std::string host;
  std::string date;  // YYYY-MM-DD
  // A clip's: where its viewers are shown from (0: the whole run).
  std::int64_t showFromUs = 0;
};

// Writes the replay file as the game goes: the header at the start, each key
// as it enters, a check at every whole second of program time (with the lines
// flushed then), and the end line when the program ends.
class Recorder : public ReplayWatch {
 public:
  Recorder(replay::Sink& sink, RecordingInfo info) : sink_(sink), info_(std::move(info)) {}

  void programStarts(Game& game) override;
  void keyEntered(std::int64_t atUs, const std::string& key) override;
  void secondReached(std::int64_t atUs) override { writeUpTo(atUs); }
  void waitEnded(std::int64_t, std::int64_t toUs) override { writeUpTo(toUs); }
  void programEnded(int status) override;
  // The run plays this replay: when it goes on from a snapshot at program time
  // atUs, the replay's keys and checks up to there are this run's too.
  void plays(const replay::Replay& replay) { playing_ = &replay; }
  void programResumes(std::int64_t atUs) override;
  // A host holds the program at a replay's end, as if it ended there with this status: the end line is written
  // now, and nothing after it.
  void endReached(int status);

 private:
  // The keys and checks up to program time toUs, in order of time, flushed
  // when a check was among them.
  void writeUpTo(std::int64_t toUs);

  replay::Sink& sink_;
  RecordingInfo info_;
  const replay::Replay* playing_ = nullptr;
  Game* game_ = nullptr;
  std::vector<replay::KeyRecord> waitKeys_;
  std::int64_t checkedUpToUs_ = 0;
};

// Compares a replay's checks, and its end, with the game as it plays. The
// first difference ends the program (ProgramEnd with differsStatus).
class ReplayChecker : public ReplayWatch {
 public:
  static constexpr int differsStatus = 3;

  explicit ReplayChecker(const replay::Replay& replay) : replay_(replay) {}

  void programStarts(Game& game) override { game_ = &game; }
  void keyEntered(std::int64_t, const std::string&) override {}
  void secondReached(std::int64_t) override {}
  void waitEnded(std::int64_t fromUs, std::int64_t toUs) override;
  void programEnded(int status) override;

  bool differs() const { return !difference_.empty(); }
  // Where and how it differs, and which build recorded the file.
  const std::string& difference() const { return difference_; }

 private:
  // False (with the difference noted) when a check in (fromUs, toUs] differs.
  bool compareChecks(std::int64_t fromUs, std::int64_t toUs);
  void noteDifference(std::int64_t atUs, const std::string& what);

  const replay::Replay& replay_;
  Game* game_ = nullptr;
  std::size_t nextCheck_ = 0;
  std::string difference_;
};

}  // namespace qx
