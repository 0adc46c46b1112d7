// quorvix in a web page: the game on the WebHost, recorded for the page's list
// of games, or playing a replay the page opened (run again from the start for
// a jump back), or online once a room's session begins (run again from the
// start, from the host's time of day).
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/game_state.h"
#include "hosts/web/page_online.h"
#include "hosts/web/page_replay.h"
#include "hosts/web/web_host.h"
#include "online/check_watch.h"
#include "platform/platform.h"
#include "platform/replay_file.h"
#include "platform/tone_timer.h"
#include "program/program.h"
#include "program/replay.h"
#include "program/replay_runs.h"
#include "program/run_snapshots.h"

// The size in bytes of the replay the page opened, -1 for none (page_replays.js), and the file itself.
EM_JS(int, qx_page_replay_size, (), {
  const text = Module.qxReplays.toPlay();
  return text ? lengthBytesUTF8(text) : -1;
});
EM_JS(void, qx_page_replay_copy, (char* to, int size), { stringToUTF8(Module.qxReplays.toPlay(), to, size + 1); });
EM_JS(void, qx_page_replay_refused, (const char* message), { Module.qxReplays.refused(UTF8ToString(message)); });
EM_JS(void, qx_page_replay_restarted, (), { Module.qxReplays.restarted(); });
EM_JS(void, qx_page_replay_online, (), { Module.qxReplays.online(); });
// The replay's serves, in milliseconds of program time, each followed by a comma, for its seek bar.
EM_JS(void, qx_page_replay_serves, (const char* list), { Module.qxReplays.serves(UTF8ToString(list)); });

namespace {

// The game the program plays now, if any.
const qx::Game* shownGame = nullptr;

std::optional<qx::replay::Replay> replayToPlay() {
  const int size = qx_page_replay_size();
  if (size < 0) return std::nullopt;
  std::string file(static_cast<std::size_t>(size) + 1, '\0');
  qx_page_replay_copy(file.data(), size);
  file.resize(static_cast<std::size_t>(size));
  try {
    return qx::replay::parse(file);
  } catch (const qx::replay::FormatError& error) {
    qx_page_replay_refused(error.message.c_str());
    return std::nullopt;
  }
}

}  // namespace

// The game's state as JSON, as the runner's state command writes it (for the page's tests).
extern "C" EMSCRIPTEN_KEEPALIVE const char* qx_page_state() {
  static std::string text;
  text = shownGame != nullptr ? qx::toJson(shownGame->state) : "null";
  return text.c_str();
}

// A clip for its video (the video module, video.js): its text, the four colours the page draws in (RGBA),
// each picture of its run with its program time in microseconds, four pixels a byte (the first in the low bits),
// and each tone with its start and length in microseconds of program time and the frequency it sounds at.
EM_JS(int, qx_page_clip_size, (), { return lengthBytesUTF8(Module.qxClip.text); });
EM_JS(void, qx_page_clip_copy, (char* to, int size), { stringToUTF8(Module.qxClip.text, to, size + 1); });
EM_JS(void, qx_page_clip_colours, (const std::uint8_t* rgba),
      { Module.qxClip.colours(HEAPU8.slice(rgba, rgba + 16)); });
EM_JS(void, qx_page_clip_picture, (const std::uint8_t* packed, int size, double atUs),
      { Module.qxClip.picture(HEAPU8.slice(packed, packed + size), atUs); });
EM_JS(void, qx_page_clip_tone, (double startUs, double durationUs, double hz),
      { Module.qxClip.tone(startUs, durationUs, hz); });

// The clip's run off screen from program time fromUs on, its pictures to the page: 0, or 1 when it cannot be read.
extern "C" EMSCRIPTEN_KEEPALIVE int qx_page_clip_pictures(double fromUs) {
  const int size = qx_page_clip_size();
  std::string file(static_cast<std::size_t>(size) + 1, '\0');
  qx_page_clip_copy(file.data(), size);
  file.resize(static_cast<std::size_t>(size));
  std::optional<qx::replay::Replay> replay;
  try {
    replay = qx::replay::parse(file);
  } catch (const qx::replay::FormatError&) {
    return 1;
  }
  const auto colours = qx::web::pageColours();
  std::array<std::uint8_t, 16> four{};
  for (std::size_t c = 0; c < 4; ++c) std::memcpy(&four[c * 4], colours[c].data(), 4);
  qx_page_clip_colours(four.data());
  std::vector<std::uint8_t> packed(qx::Pixels().size() / 4);
  const auto pack = [&packed](std::int64_t atUs, const qx::Pixels& picture) {
    std::fill(packed.begin(), packed.end(), 0);
    for (std::size_t i = 0; i < picture.size(); ++i) {
      packed[i / 4] = static_cast<std::uint8_t>(packed[i / 4] | (picture[i] & 3) << (i % 4 * 2));
    }
    qx_page_clip_picture(packed.data(), static_cast<int>(packed.size()), static_cast<double>(atUs));
  };
  const auto sound = [](std::int64_t startUs, std::int64_t durationUs, int frequencyHz) {
    qx_page_clip_tone(static_cast<double>(startUs), static_cast<double>(durationUs), qx::timerFrequencyHz(frequencyHz));
  };
  qx::playPictures(*replay, "/data", static_cast<std::int64_t>(fromUs), qx::RunPictures{pack, sound});
  return 0;
}

int main() {
  std::optional<qx::replay::Replay> replay = replayToPlay();
  // A clip is shown from its show time: the run before it goes by as a jump.
  std::int64_t fromUs = replay ? replay->header.showFromUs : 0;
  double speed = 1;
  bool paused = false;
  // The replay's run kept as it plays, so that a jump back goes on from the nearest snapshot; its first run
  // finds its serves for the seek bar.
  qx::RunSnapshots snapshots;
  const qx::RunSnapshot* resume = nullptr;
  bool scanning = replay.has_value();
  for (;;) {
    qx::web::WebHost host;
    qx::online::Session* session = qx::web::roomSession();
    if (session != nullptr && session->state() == qx::online::State::connecting) session = nullptr;
    // A match watched live is a replay whose lines arrive as it goes.
    qx::online::WatchClient* watched = qx::web::roomWatch();
    if (session != nullptr) {
      host.playOnline(*session);
    } else if (watched != nullptr) {
      // Not kept in snapshots: a jump back runs it again from its start.
      host.playReplay(watched->replay(), fromUs, speed, paused, nullptr, false, watched);
    } else if (replay) {
      host.playReplay(*replay, fromUs, speed, paused, resume, scanning);
      snapshots.follow(*host.replayKeys());
    }
    qx::Platform platform(host);
    qx::web::PageSink sink;
    // The host's recording goes to the match's watchers too.
    qx::online::WatchServer* watchers = session != nullptr ? qx::web::roomWatchers() : nullptr;
    if (watchers != nullptr) watchers->passOnTo(&sink);
    qx::Recorder recorder(watchers != nullptr ? static_cast<qx::replay::Sink&>(*watchers) : sink,
                          qx::RecordingInfo{"page", qx::web::today()});
    if (replay) recorder.plays(*replay);
    // Held at the replay's end, the recording ends there, to be compared with the replay's.
    host.onReplayEnd([&recorder](int status) { recorder.endReached(status); });
    // Online, the checks of every second go to the other side too.
    std::optional<qx::online::CheckWatch> checks;
    if (session != nullptr) checks.emplace(*session, &recorder);
    const int status = qx::runProgram(
        platform,
        [&sink](qx::Game& game) {
          sink.watch(game);
          shownGame = &game;
        },
        checks ? &*checks : static_cast<qx::ReplayWatch*>(&recorder), replay ? &snapshots : nullptr, resume);
    shownGame = nullptr;
    if (scanning) {
      scanning = false;
      std::string serves;
      for (const std::int64_t us : snapshots.servesUs()) serves += std::to_string(us / 1000) + ",";
      qx_page_replay_serves(serves.c_str());
    }
    if (host.onlineStarts()) {
      // A new game, online: any replay is left.
      replay.reset();
      qx_page_replay_online();
      continue;
    }
    if (host.restartAtUs() < 0) {
      if (watchers != nullptr) qx::web::WebHost::lingerForWatchers(*watchers);
      return status;
    }
    fromUs = host.restartAtUs();
    resume = snapshots.before(fromUs);
    speed = host.speed();
    // Back from the end, the replay plays on.
    paused = host.paused() && !host.replayEnded();
    qx_page_replay_restarted();
  }
}
