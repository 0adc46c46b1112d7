// quorvix in a web page: the game on the WebHost, recorded for the page's list
// of games, or playing a replay the page opened (run again from the start for
// a jump back), or online once a room's session begins (run again from the
// start, from the host's time of day).
#include <emscripten.h>

#include <optional>
#include <string>

#include "core/game.h"
#include "core/game_state.h"
#include "hosts/web/page_online.h"
#include "hosts/web/page_replay.h"
#include "hosts/web/web_host.h"
#include "online/check_watch.h"
#include "platform/platform.h"
#include "platform/replay_file.h"
#include "program/program.h"
#include "program/replay.h"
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
    if (session != nullptr) {
      host.playOnline(*session);
    } else if (replay) {
      host.playReplay(*replay, fromUs, speed, paused, resume, scanning);
      snapshots.follow(*host.replayKeys());
    }
    qx::Platform platform(host);
    qx::web::PageSink sink;
    qx::Recorder recorder(sink, qx::RecordingInfo{"page", qx::web::today()});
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
    if (host.restartAtUs() < 0) return status;
    fromUs = host.restartAtUs();
    resume = snapshots.before(fromUs);
    speed = host.speed();
    // Back from the end, the replay plays on.
    paused = host.paused() && !host.replayEnded();
    qx_page_replay_restarted();
  }
}
