// What the page does by the game it runs: the answers of the game played here.
#include "hosts/web/web_mode.h"

#include "hosts/web/page_online.h"
#include "hosts/web/web_host.h"
#include "platform/program_end.h"

namespace qx::web {

void WebMode::step(std::int64_t) {
  // The room's session began while the program played alone (or a match to watch did): it ends, to start
  // again online.
  if (const RoomNews news = pollRoom(); news == RoomNews::playing || news == RoomNews::watching) {
    host_.onlineStarts_ = true;
    throw ProgramEnd{0};
  }
}

double WebMode::wakeMs(bool paused) const {
  if (roomSession() == nullptr) return -1;
  return paused ? pausedWakeMs : onlineWakeMs;
}

}  // namespace qx::web
