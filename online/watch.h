// Watching an online match live: the host gives its recording, as it is written, to anyone with the
// match's watch code, who plays it as a replay whose lines arrive as the match goes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "online/seal.h"
#include "online/transport.h"
#include "platform/replay_file.h"
#include "program/key_source.h"

namespace qx::online {

// A watch code is 100 bits of SHA-512("quorvix watch " + the room's code), in Crockford's base 32 in five
// groups of four: longer than a room's code, so that either can be given where a match is watched, and
// the room's code (and so its keys) cannot be found from it. It names a room of its own on the relay
// (roomSecrets of the watch code), where the match's host is the host and each watcher a guest.
std::string watchCodeOf(const SealKit& kit, const std::string& roomCode);
// A watch code as a person types it (as normalRoomCode reads a room's code), or nothing when it is not one.
std::optional<std::string> normalWatchCode(std::string_view typed);

// The watch room's messages, a byte of their version and one of their kind first.
inline constexpr std::uint8_t watchVersion = 1;
// The most of the recording's text one message carries.
inline constexpr std::size_t watchChunkBytes = 400;
// A host gives its recording to this many watchers at most; another is told so.
inline constexpr std::size_t mostWatchers = 64;
// A watcher says how far it holds the recording this often (and at once after a hole), and one not heard
// from in silenceLimitUs is let go, as is a host by its watchers.
inline constexpr std::int64_t watcherWordUs = 250'000;

// The host's side: the match's recording (a Recorder writes it here too) and every watcher's place in it.
// A new watcher is given it from its first line, as fast as it takes it; then each line as it is written.
// Nothing a watcher says reaches the match: it only asks for what it lacks.
class WatchServer : public replay::Sink {
 public:
  // inner: where the recording goes on to (the host's own file), if anywhere.
  WatchServer(Transport& transport, std::function<std::int64_t()> realUs, replay::Sink* inner = nullptr);

  void writeLine(std::string_view line) override {
    text_.append(line);
    if (inner_ != nullptr) inner_->writeLine(line);
  }
  void flush() override {
    if (inner_ != nullptr) inner_->flush();
  }
  void passOnTo(replay::Sink* inner) { inner_ = inner; }
  // Take in what the watchers said, and send each what it lacks. Never blocks.
  void poll();
  std::size_t watchers() const { return watchers_.size(); }
  // Every watcher holds the whole recording: a host whose program has ended may go.
  bool caughtUp() const;
  // The recording so far.
  const std::string& text() const { return text_; }

 private:
  struct Watcher {
    std::string name;
    std::size_t sentTo = 0;
    std::size_t holds = 0;
    std::int64_t heardUs = 0;
    std::int64_t movedUs = 0;
  };

  Transport& transport_;
  std::function<std::int64_t()> realUs_;
  replay::Sink* inner_;
  std::string text_;
  std::vector<Watcher> watchers_;
};

// The watcher's side: the match's recording as it arrives, read as a replay (the one reader of
// platform/replay_file.h) whose keys the watcher's program plays as they come: a ReplayFeed for
// ReplayKeys. Its program starts once the header is in (started), from the header's time of day.
class WatchClient final : public ReplayFeed {
 public:
  // build: this program's; a match of another commit cannot be played the same here.
  WatchClient(Transport& transport, std::string build, std::function<std::int64_t()> realUs);

  void poll() override;
  bool live() const override { return !replay_.end && ended_.empty(); }
  std::string holdText() const override;
  std::optional<std::string> takeEndMessage() override;

  // The header has come: the program may start.
  bool started() const { return started_; }
  // Nothing more comes, and why (empty: the recording came whole, or is still coming).
  const std::string& ended() const { return ended_; }
  const replay::Replay& replay() const { return replay_; }
  // The recording's text as it came.
  const std::string& text() const { return text_; }
  // Say at once how far the recording has come (a watcher whose program has ended lets its host go).
  void tellHost();

 private:
  void take(std::size_t offset, std::string_view chunk);
  void readLines();
  void end(const std::string& why);

  Transport& transport_;
  std::string build_;
  std::function<std::int64_t()> realUs_;
  std::string text_;
  std::size_t readTo_ = 0;
  replay::Replay replay_;
  bool started_ = false;
  std::string ended_;
  bool endTold_ = false;
  bool hole_ = false;
  std::int64_t saidUs_ = -1;
  std::int64_t heardUs_ = 0;
};

}  // namespace qx::online
