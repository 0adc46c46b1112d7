// The replay's checks and its writer on the running game.
#include "program/replay.h"

#include <array>
#include <utility>

#include "build_id.h"  // generated: QX_BUILD_COMMIT
#include "core/game.h"
#include "platform/platform.h"
#include "platform/program_end.h"

namespace qx {

namespace {

// The spacing of the checks: writeUpTo starts at checkedUpToUs_, which begins at 0, and steps by
// this, so the first check falls one interval into the run and none at time 0.
constexpr std::int64_t second = replay::checkIntervalUs;

// Program time in seconds, as a message gives it.
std::string seconds(std::int64_t us) {
  std::string text = std::to_string(us / 1'000'000);
  const std::int64_t fraction = us % 1'000'000;
  if (fraction == 0) return text + " s";
  // Adding 1'000'000 keeps the fraction's leading zeros: for 2'050'000 it is 50'000, the sum
  // 1050000 loses its first digit to give 050000, and trimming leaves "2.05 s". The trimming stops
  // because a zero fraction has already returned.
  std::string digits = std::to_string(1'000'000 + fraction).substr(1);
  while (digits.back() == '0') digits.pop_back();
  return text + "." + digits + " s";
}

}  // namespace

std::string programVersion() { return QX_VERSION; }
std::string buildId() { return std::string(QX_BUILD_COMMIT) + " " + QX_BUILD_SYSTEM; }

// The order and width of what is fed in here are part of what a recording holds: changing either,
// or the JSON text of the state, makes the checks of existing replays differ.
std::uint64_t gameHash(const Game& game) {
  replay::Fnv1a64 hash;
  hash.add(toJson(game.state));
  hash.addByte(0);
  // The colour numbers four to a byte, the first in the high bits.
  const GraphicsScreen& screen = game.platform.screen();
  const Pixels& pixels = screen.pixels();
  // Each colour number must fit in two bits, or it spills into its neighbour's. Pixels 1, 2, 3, 0
  // pack to 0x6C.
  std::array<std::uint8_t, screenWidth * screenHeight / 4> packed{};
  for (std::size_t i = 0; i < packed.size(); ++i) {
    packed[i] = static_cast<std::uint8_t>(pixels[4 * i] << 6 | pixels[4 * i + 1] << 4 | pixels[4 * i + 2] << 2 |
                                          pixels[4 * i + 3]);
  }
  hash.add(packed.data(), packed.size());
  hash.addByte(static_cast<std::uint8_t>(screen.cursorRow()));
  hash.addByte(static_cast<std::uint8_t>(screen.cursorColumn()));
  hash.addByte(screen.cursorVisible() ? 1 : 0);
  // Fed low byte first by shifting, so the hash doesn't depend on the machine's byte order.
  const std::uint64_t random = game.platform.randomState();
  for (int i = 0; i < 8; ++i) hash.addByte(static_cast<std::uint8_t>(random >> (8 * i)));
  return hash.value();
}

void Recorder::programStarts(Game& game) {
  game_ = &game;
  sink_.writeLine(replay::headerLines({programVersion(), buildId(), info_.host, info_.date,
                                       game.platform.startTimeOfDay(), game.platform.rules(), info_.showFromUs}));
  sink_.flush();
}

// The key is only held here. Checks of earlier times may still be unwritten, and writeUpTo puts
// both in order.
void Recorder::keyEntered(std::int64_t atUs, const std::string& key) {
  if (game_ != nullptr) waitKeys_.push_back({atUs, key});
}

// Merges held keys with the checks that fall due, a key going before a check of the same time.
// With checks written up to 1 s, keys at 2 s and 3.2 s and toUs at 3.5 s, the lines are key, check
// 2 s, check 3 s, key.
void Recorder::writeUpTo(std::int64_t toUs) {
  // Nothing before the start, nor after the end.
  if (game_ == nullptr) return;
  std::size_t key = 0;
  const auto keysUpTo = [&](std::int64_t us) {
    for (; key < waitKeys_.size() && waitKeys_[key].atUs <= us; ++key) sink_.writeLine(replay::keyLine(waitKeys_[key]));
  };
  // The game stands still through a wait: one hash serves its every check.
  bool checked = false;
  std::uint64_t hash = 0;
  // Starting after the last check written makes a repeated call for the same time add no second
  // check.
  for (std::int64_t atUs = checkedUpToUs_ + second; atUs <= toUs; atUs += second) {
    keysUpTo(atUs);
    if (!checked) hash = gameHash(*game_);
    checked = true;
    sink_.writeLine(replay::checkLine(atUs, hash));
    checkedUpToUs_ = atUs;
  }
  keysUpTo(toUs);
  waitKeys_.erase(waitKeys_.begin(), waitKeys_.begin() + static_cast<std::ptrdiff_t>(key));
  if (checked) sink_.flush();
}

// The replay's own hashes are copied, since the game now stands at the snapshot and can't give
// those of earlier moments. Moving checkedUpToUs_ along lets writeUpTo carry on from the last
// copied check.
void Recorder::programResumes(std::int64_t atUs) {
  if (playing_ == nullptr) return;
  const replay::Replay& replay = *playing_;
  std::size_t key = 0;
  for (const replay::CheckRecord& check : replay.checks) {
    if (check.atUs > atUs) break;
    for (; key < replay.keys.size() && replay.keys[key].atUs <= check.atUs; ++key)
      sink_.writeLine(replay::keyLine(replay.keys[key]));
    sink_.writeLine(replay::checkLine(check.atUs, check.hash));
    checkedUpToUs_ = check.atUs;
  }
  for (; key < replay.keys.size() && replay.keys[key].atUs <= atUs; ++key)
    sink_.writeLine(replay::keyLine(replay.keys[key]));
  sink_.flush();
}

// With game_ cleared, the later programEnded from runProgram returns at once and no second end
// line is written.
void Recorder::endReached(int status) {
  programEnded(status);
  game_ = nullptr;
}

void Recorder::programEnded(int status) {
  if (game_ == nullptr) return;
  Platform& platform = game_->platform;
  replay::EndRecord end;
  end.status = status;
  if (platform.inWait()) {
    // The host ended it inside a wait: the wait's keys and checks up to that moment.
    end.how = replay::EndHow::host;
    end.atUs = platform.entryTimeUs();
  } else {
    end.atUs = platform.programTimeUs();
  }
  writeUpTo(end.atUs);
  end.hash = gameHash(*game_);
  sink_.writeLine(replay::endLine(end));
  sink_.flush();
}

// A text in difference_ is what differs() tests, so noting one also stops later comparisons and
// the first difference stands.
void ReplayChecker::noteDifference(std::int64_t atUs, const std::string& what) {
  const replay::Header& header = replay_.header;
  difference_ = "the replay differs at program time " + seconds(atUs) + " (" + what + "); it was recorded by build " +
                header.build + " (version " + header.version + ") on the " + header.host + " host";
}

// Also false when a difference was noted earlier or no game has started. nextCheck_ only moves
// forward, so each check is compared at most once.
bool ReplayChecker::compareChecks(std::int64_t fromUs, std::int64_t toUs) {
  if (differs() || game_ == nullptr) return false;
  bool hashed = false;
  std::uint64_t hash = 0;
  for (; nextCheck_ < replay_.checks.size() && replay_.checks[nextCheck_].atUs <= toUs; ++nextCheck_) {
    const replay::CheckRecord& check = replay_.checks[nextCheck_];
    // Checks at or before fromUs are passed over uncompared, such as those before a snapshot the
    // run resumed from.
    if (check.atUs <= fromUs) continue;
    if (!hashed) hash = gameHash(*game_);
    hashed = true;
    if (hash != check.hash) {
      noteDifference(check.atUs, "the check of line " + std::to_string(check.line));
      return false;
    }
  }
  return true;
}

// Checks come before the end test, so the earlier difference is the one reported. A wait ending
// exactly at the recorded end passes.
void ReplayChecker::waitEnded(std::int64_t fromUs, std::int64_t toUs) {
  if (!compareChecks(fromUs, toUs)) throw ProgramEnd{differsStatus};
  if (replay_.end && toUs > replay_.end->atUs) {
    noteDifference(replay_.end->atUs,
                   "the recorded program ended there, line " + std::to_string(replay_.end->line) + "; here it goes on");
    throw ProgramEnd{differsStatus};
  }
}

// Differences are only noted here, not thrown: the program is already ending, and its status stays
// as it was.
void ReplayChecker::programEnded(int status) {
  if (differs() || game_ == nullptr) return;
  Platform& platform = game_->platform;
  const bool byHost = platform.inWait();
  const std::int64_t atUs = byHost ? platform.entryTimeUs() : platform.programTimeUs();
  // A wait cut short by the host has its checks compared here, up to the moment it ended.
  if (byHost && !compareChecks(platform.waitFromUs(), atUs)) return;
  if (!replay_.end) {
    // A file that stops short: the program must not end before its last line.
    if (atUs < replay_.lastUs) noteDifference(atUs, "the program ended before the replay's last line");
    return;
  }
  const replay::EndRecord& end = *replay_.end;
  const std::string line = "line " + std::to_string(end.line);
  // Time and manner of ending come first, then status, then hash, and only the first mismatch is
  // noted.
  if (atUs != end.atUs || byHost != (end.how == replay::EndHow::host)) {
    noteDifference(atUs, "the program ended here, the recorded one at " + seconds(end.atUs) + ", " + line);
  } else if (status != end.status) {
    noteDifference(atUs, "the program ended with status " + std::to_string(status) + ", the recorded one with " +
                             std::to_string(end.status) + ", " + line);
  } else if (gameHash(*game_) != end.hash) {
    noteDifference(atUs, "the end's check, " + line);
  }
}

}  // namespace qx
