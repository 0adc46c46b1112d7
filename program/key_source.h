// Where the keys that enter the game come from: the player's own, a replay's, or an online session's.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/host.h"
#include "platform/replay_file.h"

namespace qx {

class Platform;

// A host's waits ask their key source what enters the game, and how far
// program time may go; the host's own keystrokes go to it too. Playing here,
// watching a replay and playing online differ only in the source, and taking
// over a replay is handing the waits another one.
class KeySource {
 public:
  // Past every program time.
  static constexpr std::int64_t never = INT64_MAX;

  // The player pressed key at program time nowUs (a key the host's feed gave).
  // False when the key is not the game's here: a replay being watched takes
  // none, and the host reads it as a control of the watching.
  virtual bool press(Platform& platform, const std::string& key, std::int64_t nowUs) = 0;
  // Inside a wait at program time nowUs that would go on to untilUs: the
  // source's keys due by untilUs enter, each at its own program time, and the
  // answer is how far program time may go now (untilUs, or less while the
  // source holds it, as the other side of an online game can).
  virtual std::int64_t enterUpTo(Platform& platform, std::int64_t nowUs, std::int64_t untilUs) = 0;
  // The program time of the next thing the source does by itself, a key or
  // its end (never: nothing known yet).
  virtual std::int64_t nextEventUs() const { return never; }
  // Whether every key to come is known ahead (nextEventUs): then a key poll's
  // idle time may end at once where the next one comes. Not so online, where
  // the other side's keys arrive when they do.
  virtual bool foreseen() const { return true; }
  // Whether the source ends the program by program time untilUs (a replay's end where its host ended it).
  virtual bool endsBy(std::int64_t) const { return false; }
  virtual int endStatus() const { return 0; }
  // What the player is shown while the source holds program time (empty: nothing holds it).
  virtual std::string holdText() const { return {}; }
  // Why the source stopped giving keys (an online session's end, a replay that
  // stops short), once: the host tells the player.
  virtual std::optional<std::string> takeEndMessage() { return std::nullopt; }
  // The time of day the program starts from when the source sets it (a
  // replay's recording, an online game's host); else the host's own.
  virtual std::optional<TimeOfDay> startClock() const { return std::nullopt; }
  // The machine's rules the program follows (a replay's, as recorded).
  virtual MachineRules rules() const { return MachineRules::current; }
  // Whether the source says how the program ends (a replay's recording), so
  // that a host gives no end of its own (a script's end).
  virtual bool endsTheProgram() const { return false; }

 protected:
  // A source is owned as what it is, never through this interface.
  ~KeySource() = default;
};

// The player's own keys, from the host's key feed: each enters as it comes.
class PlayerKeys final : public KeySource {
 public:
  bool press(Platform& platform, const std::string& key, std::int64_t nowUs) override;
  std::int64_t enterUpTo(Platform&, std::int64_t, std::int64_t untilUs) override { return untilUs; }
};

// Where a replay comes from while it is still being made (a match watched
// live): it grows as its lines arrive, and program time waits for them.
class ReplayFeed {
 public:
  // Take in what has arrived: the replay holds more lines.
  virtual void poll() = 0;
  // Whether more may come: then the replay is known only up to its last line, and does not end there.
  virtual bool live() const = 0;
  // What the player is shown while it holds program time for lack of lines (empty: nothing to say).
  virtual std::string holdText() const { return {}; }
  // Why no more will come, once (the match's host went silent, say).
  virtual std::optional<std::string> takeEndMessage() { return std::nullopt; }

 protected:
  ~ReplayFeed() = default;
};

// A replay being watched: its keys in order at their program times, where it
// ends the program itself, and how it is watched (the speed, a step while
// held, a jump without pacing, the player taking over). A replay that is
// still being made comes with its feed: program time then goes only as far
// as its lines are known.
class ReplayKeys final : public KeySource {
 public:
  // The speeds, in quarters of real time: 1/4x to 16x.
  static constexpr std::array<int, 7> rates = {1, 2, 4, 8, 16, 32, 64};
  // How far a jump goes, forward or back.
  static constexpr std::int64_t jumpUs = 10'000'000;

  explicit ReplayKeys(const replay::Replay& replay, ReplayFeed* feed = nullptr) : replay_(replay), feed_(feed) {}

  const replay::Replay& replay() const { return replay_; }
  // The program starts again from its beginning: its keys from the first.
  void restart() { restartAt(0); }
  // The program goes on from a point of its run where this many keys had been taken.
  void restartAt(std::size_t keysTaken) {
    nextKey_ = std::min(keysTaken, replay_.keys.size());
    endTold_ = false;
  }
  std::size_t keysTaken() const { return nextKey_; }

  bool press(Platform&, const std::string&, std::int64_t) override { return false; }
  // The keys due by untilUs enter; program time may go on to untilUs (its end is endsBy's), or while the
  // replay is live only to just before its last line (a key of that time may still follow).
  std::int64_t enterUpTo(Platform& platform, std::int64_t nowUs, std::int64_t untilUs) override;
  // More lines may come: the replay is being made as it is watched.
  bool live() const { return feed_ != nullptr && feed_->live(); }
  // The replay is a match watched as it is made (live, or since it ended): there is nothing to take over.
  bool fedLive() const { return feed_ != nullptr; }
  // Take in the lines that have arrived (a host that enters the keys itself asks).
  void takeInLive() {
    if (feed_ != nullptr) feed_->poll();
  }
  // How far program time may go now: just before the last line known while live, anywhere otherwise.
  std::int64_t knownUpToUs() const { return live() ? replay_.lastUs - 1 : never; }
  bool foreseen() const override { return !live(); }
  // Where its lines come from (nullptr: a file): its host tells the player what the feed says.
  ReplayFeed* feed() const { return feed_; }
  std::int64_t nextKeyUs() const { return nextKey_ < replay_.keys.size() ? replay_.keys[nextKey_].atUs : never; }
  const replay::KeyRecord& takeKey() { return replay_.keys[nextKey_++]; }

  // Where the replay ends the program itself (its host's end, or where the
  // file stops short), once its keys are all in; never when the recorded
  // program ended by itself (its own keys end it).
  std::int64_t hostEndUs() const;
  int endStatus() const override { return replay_.end ? replay_.end->status : 0; }
  // The next thing the replay does: its next key, or else its end (never: none).
  std::int64_t nextEventUs() const override {
    return nextKey_ < replay_.keys.size() ? nextKeyUs() : live() ? never : hostEndUs();
  }
  // Whether the replay ends the program by program time untilUs, no key of it left before.
  bool endsBy(std::int64_t untilUs) const override {
    return !live() && nextKeyUs() > hostEndUs() && hostEndUs() <= untilUs;
  }
  // The file stops short of its end line: where it was played to.
  bool stopsShort() const { return !replay_.end; }
  // Once the replay has stopped short with all its keys in: where it was played to.
  std::optional<std::string> takeEndMessage() override;
  std::optional<TimeOfDay> startClock() const override { return replay_.header.clock; }
  MachineRules rules() const override { return replay_.header.rules; }
  bool endsTheProgram() const override { return true; }

  // The speed, in quarters of real time, as a factor, and as the player reads it ("1/4x", "2x").
  int rate() const { return rates[speed_]; }
  double speed() const { return rate() / 4.0; }
  std::string speedText() const;
  void faster() { speed_ = speed_ + 1 < rates.size() ? speed_ + 1 : speed_; }
  void slower() { speed_ = speed_ > 0 ? speed_ - 1 : 0; }
  // The nearest speed at or below this factor, within 1/4x and 16x.
  void setSpeed(double factor);
  // "01:23": program time as minutes and seconds.
  static std::string timeText(std::int64_t atUs);
  // The replay's length: the program time of its end (of its last line when it stops short).
  std::int64_t lengthUs() const { return replay_.end ? replay_.end->atUs : replay_.lastUs; }
  // The watching's line for program time nowUs: "replay 2x 01:23 / 05:10 (paused)".
  std::string titleLine(std::int64_t nowUs, bool paused) const;

  // A step while the watching is held: program time runs to the next wait's end and holds again.
  bool stepping = false;
  // A jump runs program time without pacing from jumpFromUs to jumpToUs (-1: no jump).
  std::int64_t jumpFromUs = 0;
  std::int64_t jumpToUs = -1;
  bool jumping() const { return jumpToUs >= 0; }
  void jump(std::int64_t fromUs, std::int64_t toUs) {
    jumpFromUs = fromUs;
    jumpToUs = toUs;
  }
  // How far the jump has got at nowUs, from 0 to 1.
  double jumpProgress(std::int64_t nowUs) const;
  // Where a jump back starts the program again and runs to (-1: none): the
  // start is the replay's show time (a clip's first shown moment).
  std::int64_t backTo(std::int64_t nowUs, bool toStart) const {
    return toStart ? replay_.header.showFromUs : std::max<std::int64_t>(0, nowUs - jumpUs);
  }

  // The player took over: the recorded keys stop, and the player's keys play on.
  bool takenOver = false;
  void takeOver() { takenOver = true; }

 private:
  const replay::Replay& replay_;
  ReplayFeed* feed_ = nullptr;
  std::size_t nextKey_ = 0;
  std::size_t speed_ = 2;
  bool endTold_ = false;
};

}  // namespace qx
