// libFuzzer target: the replay file's reader on arbitrary text, and its writer on what it read.
//
// Beyond what the sanitizers catch, it stops on a replay the reader takes whose
// lines, written again, do not read back as the same replay, or do not write
// again as the same text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/replay_file.h"

namespace {

namespace replay = qx::replay;

void fail(const char* what) {
  std::fprintf(stderr, "fuzz_replay_file: %s\n", what);
  std::abort();
}

// The replay's lines as the recorder writes them: the header, keys and checks by time (a key
// before a check of the same time), the end.
std::string written(const replay::Replay& replay) {
  std::string text = replay::headerLines(replay.header);
  std::size_t check = 0;
  for (const replay::KeyRecord& key : replay.keys) {
    for (; check < replay.checks.size() && replay.checks[check].atUs < key.atUs; ++check) {
      text += replay::checkLine(replay.checks[check].atUs, replay.checks[check].hash);
    }
    text += replay::keyLine(key);
  }
  for (; check < replay.checks.size(); ++check) {
    text += replay::checkLine(replay.checks[check].atUs, replay.checks[check].hash);
  }
  if (replay.end) text += replay::endLine(*replay.end);
  return text;
}

bool same(const replay::Replay& a, const replay::Replay& b) {
  const auto sameKey = [](const replay::KeyRecord& x, const replay::KeyRecord& y) {
    return x.atUs == y.atUs && x.key == y.key;
  };
  const auto sameCheck = [](const replay::CheckRecord& x, const replay::CheckRecord& y) {
    return x.atUs == y.atUs && x.hash == y.hash;
  };
  const replay::Header& h = a.header;
  const replay::Header& g = b.header;
  if (h.version != g.version || h.build != g.build || h.host != g.host || h.date != g.date ||
      h.clock.hours != g.clock.hours || h.clock.minutes != g.clock.minutes || h.clock.seconds != g.clock.seconds ||
      h.showFromUs != g.showFromUs) {
    return false;
  }
  if (!std::equal(a.keys.begin(), a.keys.end(), b.keys.begin(), b.keys.end(), sameKey)) return false;
  if (!std::equal(a.checks.begin(), a.checks.end(), b.checks.begin(), b.checks.end(), sameCheck)) return false;
  if (a.end.has_value() != b.end.has_value()) return false;
  return !a.end || (a.end->atUs == b.end->atUs && a.end->how == b.end->how && a.end->status == b.end->status &&
                    a.end->hash == b.end->hash);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  replay::Replay read;
  try {
    read = replay::parse(text);
  } catch (const replay::FormatError& error) {
    if (error.line < 1 || error.message.empty()) fail("a refusal without its line");
    return 0;
  }
  if (!read.end && !read.cutShort) fail("a replay without its end that is not cut short");
  const std::string again = written(read);
  replay::Replay reread;
  try {
    reread = replay::parse(again);
  } catch (const replay::FormatError& error) {
    std::fprintf(stderr, "%s\n", error.message.c_str());
    fail("a replay written again is refused");
  }
  if (!same(read, reread)) fail("a replay written again reads back otherwise");
  if (written(reread) != again) fail("a replay written again writes otherwise");
  return 0;
}
