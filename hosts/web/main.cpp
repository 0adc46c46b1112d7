// quorvix in a web page: the game on the WebHost, recorded for the page's list
// of games, or playing a replay the page opened (run again from the start for
// a jump back).
#include <emscripten.h>

#include <optional>
#include <string>

#include "core/game.h"
#include "hosts/web/page_replay.h"
#include "hosts/web/web_host.h"
#include "platform/platform.h"
#include "platform/replay_file.h"
#include "program/program.h"
#include "program/replay.h"

// The size in bytes of the replay the page opened, -1 for none (page_replays.js), and the file itself.
EM_JS(int, qx_page_replay_size, (), {
  const text = Module.qxReplays.toPlay();
  return text ? lengthBytesUTF8(text) : -1;
});
EM_JS(void, qx_page_replay_copy, (char* to, int size), { stringToUTF8(Module.qxReplays.toPlay(), to, size + 1); });
EM_JS(void, qx_page_replay_refused, (const char* message), { Module.qxReplays.refused(UTF8ToString(message)); });
EM_JS(void, qx_page_replay_restarted, (), { Module.qxReplays.restarted(); });

namespace {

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

int main() {
  const std::optional<qx::replay::Replay> replay = replayToPlay();
  std::int64_t fromUs = 0;
  double speed = 1;
  for (;;) {
    qx::web::WebHost host;
    if (replay) host.playReplay(*replay, fromUs, speed);
    qx::Platform platform(host);
    qx::web::PageSink sink;
    qx::Recorder recorder(sink, qx::RecordingInfo{"page", qx::web::today()});
    const int status = qx::runProgram(
        platform, [&sink](qx::Game& game) { sink.watch(game); }, &recorder);
    if (host.restartAtUs() < 0) return status;
    fromUs = host.restartAtUs();
    speed = host.speed();
    qx_page_replay_restarted();
  }
}
