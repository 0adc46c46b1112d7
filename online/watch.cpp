#include "online/watch.h"

#include <algorithm>
#include <span>

#include "online/room_code.h"
#include "online/session.h"

namespace qx::online {
namespace {

constexpr std::size_t watchCodeDigits = 20;

enum class WatchKind : std::uint8_t { want = 1, text = 2, full = 3 };

// A message of this kind: a number (4 bytes, the least significant first), then these bytes.
Bytes watchMessage(WatchKind kind, std::size_t number, std::string_view after) {
  Bytes bytes(6 + after.size());
  bytes[0] = watchVersion;
  bytes[1] = static_cast<std::uint8_t>(kind);
  for (int i = 0; i < 4; ++i) bytes[2 + i] = static_cast<std::uint8_t>(number >> (8 * i));
  std::copy(after.begin(), after.end(), bytes.begin() + 6);
  return bytes;
}

// A watcher's word: it holds the recording's first `holds` bytes (hole: and something after them came).
Bytes wantMessage(std::size_t holds, bool hole) {
  return watchMessage(WatchKind::want, holds, std::string_view(hole ? "\1" : "\0", 1));
}

Bytes textMessage(std::size_t offset, std::string_view chunk) { return watchMessage(WatchKind::text, offset, chunk); }

std::size_t offsetAt(const Bytes& bytes) {
  std::size_t offset = 0;
  for (std::size_t i = 0; i < 4; ++i) offset |= std::size_t{bytes[2 + i]} << (8 * i);
  return offset;
}

// The kind of a watch message of this version and its exact size, or nothing.
std::optional<WatchKind> kindOf(const Bytes& bytes) {
  if (bytes.size() < 2 || bytes[0] != watchVersion) return std::nullopt;
  switch (static_cast<WatchKind>(bytes[1])) {
    case WatchKind::want:
      if (bytes.size() == 7 && bytes[6] <= 1) return WatchKind::want;
      return std::nullopt;
    case WatchKind::text:
      if (bytes.size() > 6 && bytes.size() <= 6 + watchChunkBytes) return WatchKind::text;
      return std::nullopt;
    case WatchKind::full:
      if (bytes.size() == 2) return WatchKind::full;
      return std::nullopt;
  }
  return std::nullopt;
}

// A watcher holds at most a recording this long (the replay reader's bound).
constexpr std::size_t largestText = replay::largestFileBytes;

}  // namespace

std::string watchCodeOf(const SealKit& kit, const std::string& roomCode) {
  const std::string text = "quorvix watch " + roomCode;
  const Digest digest = kit.hash({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return *normalCode(base32(std::span(digest).first(13)).substr(0, watchCodeDigits), watchCodeDigits);
}

std::optional<std::string> normalWatchCode(std::string_view typed) { return normalCode(typed, watchCodeDigits); }

WatchServer::WatchServer(Transport& transport, std::function<std::int64_t()> realUs, replay::Sink* inner)
    : transport_(transport), realUs_(std::move(realUs)), inner_(inner) {}

void WatchServer::poll() {
  const std::int64_t now = realUs_();
  while (std::optional<Received> received = transport_.receive()) {
    if (kindOf(received->bytes) != WatchKind::want || received->from.empty()) continue;
    auto found = std::find_if(watchers_.begin(), watchers_.end(),
                              [&received](const Watcher& watcher) { return watcher.name == received->from; });
    if (found == watchers_.end()) {
      if (watchers_.size() >= mostWatchers) {
        transport_.sendTo(received->from, Bytes{watchVersion, static_cast<std::uint8_t>(WatchKind::full)});
        continue;
      }
      watchers_.push_back({received->from, 0, 0, now, now});
      found = watchers_.end() - 1;
    }
    Watcher& watcher = *found;
    const std::size_t holds = std::min(offsetAt(received->bytes), text_.size());
    watcher.heardUs = now;
    if (holds > watcher.holds) watcher.movedUs = now;
    watcher.holds = holds;
    // A hole, or what was sent long since and still not taken: lost on the way, sent again.
    if (received->bytes[6] == 1 || (watcher.sentTo > holds && now - watcher.movedUs >= 4 * watcherWordUs)) {
      watcher.sentTo = holds;
      watcher.movedUs = now;
    }
  }
  std::erase_if(watchers_, [now](const Watcher& watcher) { return now - watcher.heardUs >= silenceLimitUs; });
  for (Watcher& watcher : watchers_) {
    // A few messages a look: a watcher far behind catches up over a few looks, never crowding the match out.
    for (int i = 0; i < 8 && watcher.sentTo < text_.size(); ++i) {
      const std::string_view chunk = std::string_view(text_).substr(watcher.sentTo, watchChunkBytes);
      transport_.sendTo(watcher.name, textMessage(watcher.sentTo, chunk));
      watcher.sentTo += chunk.size();
    }
  }
}

bool WatchServer::caughtUp() const {
  return std::all_of(watchers_.begin(), watchers_.end(),
                     [this](const Watcher& watcher) { return watcher.holds >= text_.size(); });
}

WatchClient::WatchClient(Transport& transport, std::string build, std::function<std::int64_t()> realUs)
    : transport_(transport), build_(std::move(build)), realUs_(std::move(realUs)) {
  heardUs_ = realUs_();
}

void WatchClient::poll() {
  if (!ended_.empty()) return;
  const std::int64_t now = realUs_();
  bool came = false;
  while (std::optional<Received> received = transport_.receive()) {
    const std::optional<WatchKind> kind = kindOf(received->bytes);
    if (kind == WatchKind::full) {
      end("This match has as many watchers as its host gives it to");
      return;
    }
    if (kind != WatchKind::text) continue;
    heardUs_ = now;
    came = true;
    const Bytes& bytes = received->bytes;
    take(offsetAt(bytes), std::string_view(reinterpret_cast<const char*>(bytes.data()) + 6, bytes.size() - 6));
    if (!ended_.empty()) return;
  }
  if (came) readLines();
  if (!ended_.empty()) return;
  if (saidUs_ < 0 || now - saidUs_ >= watcherWordUs || (came && now - saidUs_ >= watcherWordUs / 5) || replay_.end) {
    tellHost();
  }
  if (replay_.end) return;
  if (now - heardUs_ >= silenceLimitUs) {
    end("No word from the match's host for " + std::to_string(silenceLimitUs / 1'000'000) +
        " s: the watching ends where it got to");
  }
}

void WatchClient::tellHost() {
  saidUs_ = realUs_();
  transport_.send(wantMessage(text_.size(), hole_));
  hole_ = false;
}

void WatchClient::take(std::size_t offset, std::string_view chunk) {
  if (offset > text_.size()) {
    // Something before it was lost: the host sends from here again.
    hole_ = true;
    return;
  }
  if (offset + chunk.size() <= text_.size()) return;
  chunk.remove_prefix(text_.size() - offset);
  if (text_.size() + chunk.size() > largestText) {
    end("The match's recording is longer than a replay can be");
    return;
  }
  text_.append(chunk);
}

void WatchClient::readLines() {
  // Only whole lines are read; the reader reads the text from its start again (its records are a few per
  // second, and the keys already entered stay where they are in the replay).
  const std::size_t whole = text_.rfind('\n');
  if (whole == std::string::npos || whole + 1 <= readTo_) return;
  readTo_ = whole + 1;
  const std::string_view lines(text_.data(), readTo_);
  // The header is six lines: before them nothing can be read.
  if (std::count(lines.begin(), lines.end(), '\n') < 6) return;
  try {
    replay::Replay read = replay::parse(lines);
    if (!started_ && commitOf(read.header.build) != commitOf(build_)) {
      end("The match runs build " + read.header.build + "; this one runs build " + build_ +
          ": it cannot be watched here");
      return;
    }
    replay_ = std::move(read);
    started_ = true;
  } catch (const replay::FormatError& error) {
    end("The match's recording cannot be read: line " + std::to_string(error.line) + ": " + error.message);
  }
}

void WatchClient::end(const std::string& why) {
  if (!ended_.empty()) return;
  ended_ = why;
  transport_.stopReading();
}

std::string WatchClient::holdText() const {
  if (!live()) return {};
  if (!started_) return "Waiting for the match";
  if (realUs_() - heardUs_ >= waitingNoticeUs) return "Waiting for the match's host";
  return {};
}

std::optional<std::string> WatchClient::takeEndMessage() {
  if (endTold_ || ended_.empty()) return std::nullopt;
  endTold_ = true;
  return ended_;
}

}  // namespace qx::online
