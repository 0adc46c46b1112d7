// What a recording or its check is told of the game's timeline: the keys as they enter and the waits as they end.
#pragma once

#include <cstdint>
#include <string>

namespace qx {

// A watcher is told of every whole second of program time as it is reached.
inline constexpr std::int64_t timelineSecondUs = 1'000'000;

// Program time moves only in waits, and the game computes nothing while one
// runs, so what the game holds at a moment inside a wait (fromUs, toUs] is
// what it held when the wait began.
class TimelineWatcher {
 public:
  virtual ~TimelineWatcher() = default;
  // A key enters the game at program time atUs, inside the wait now running.
  virtual void keyEntered(std::int64_t atUs, const std::string& key) = 0;
  // Program time has reached this whole second inside a wait that goes on
  // (a key poll's idle time is not split: its seconds come with its end).
  virtual void secondReached(std::int64_t atUs) = 0;
  // A wait from fromUs has ended at toUs; the game computes again.
  virtual void waitEnded(std::int64_t fromUs, std::int64_t toUs) = 0;
};

}  // namespace qx
