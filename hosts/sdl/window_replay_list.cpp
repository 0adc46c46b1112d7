// The window's list of kept replays: its keys, its rows' ends found as it waits, its picture and title.
#include "hosts/sdl/window_replay_list.h"

#include <algorithm>

#include "hosts/sdl/end_signals.h"
#include "hosts/sdl/keymap.h"
#include "hosts/sdl/replay_list.h"
#include "hosts/sdl/sdl_host.h"

namespace qx::sdl {

namespace {

// The title: which row is chosen, and its lines, for the player and the tests.
std::string titleFor(const std::vector<ReplayRow>& rows, std::size_t selected) {
  // Returns before rows[selected] is read below, as selected is 0 even when there are no rows.
  if (rows.empty()) return std::string(windowTitle) + " - replays: none kept yet";
  std::string title =
      std::string(windowTitle) + " - replays: " + std::to_string(selected + 1) + " of " + std::to_string(rows.size());
  for (const std::string& line : rowLines(rows[selected])) title += ", " + line;
  return title;
}

}  // namespace

// A single loop draws, waits, finds ends and takes keys. The path returned is a copy, so it
// outlives rows.
std::optional<std::string> WindowReplayList::choose(SdlHost& host, const std::string& folder, int& status) {
  std::vector<ReplayRow> rows = replayRows(folder);
  const std::string dataDirectory = host.dataDirectory();
  std::size_t selected = 0;
  std::size_t first = 0;
  std::size_t nextEnd = 0;
  bool changed = true;
  // Stays 0 for the close button and for a chosen replay; only a signal or Esc and F8 set another.
  status = 0;
  for (;;) {
    if (changed) {
      // The chosen row stays in sight.
      if (selected < first) first = selected;
      // Scrolls just far enough to make the chosen row the lowest in sight: were listRowsShown 10,
      // selected 12 would give first 3.
      if (selected >= first + listRowsShown) first = selected + 1 - listRowsShown;
      host.window_.showPicture(listPicture(rows, first, selected, folder));
      host.window_.freeze();
      host.window_.setTitle(titleFor(rows, selected));
      changed = false;
    }
    const std::int64_t realNow = host.clock_.realUs();
    if (host.window_.sizeSettled(realNow)) host.tell(WindowChange::windowSize);
    host.window_.housekeeping(realNow);
    host.window_.redrawIfNeeded();
    // Looked at on each pass, so a signal waits at most for one sleep or one row's end.
    if (endSignal() != 0) {
      status = signalEndBase + endSignal();
      return std::nullopt;
    }
    // The rows' ends are found one at a time while no key waits: the ones in sight first.
    const bool finding = nextEnd < rows.size();
    SDL_Event event;
    // While ends are left to find this only polls, so the next row follows at once; otherwise it
    // sleeps, but wakes in time for the housekeeping above.
    if (SDL_WaitEventTimeout(&event, finding ? 0 : host.sleepLimitMs()) == 0) {
      if (finding) {
        std::size_t row = nextEnd;
        for (std::size_t i = first; i < std::min(rows.size(), first + listRowsShown); ++i) {
          if (!rows[i].endKnown && rows[i].problem.empty()) {
            row = i;
            break;
          }
        }
        findEnd(rows[row], dataDirectory);
        // A row left with neither an end nor a problem would be picked again on each pass, and
        // nextEnd would never get beyond it.
        if (rows[row].problem.empty() && !rows[row].endKnown) rows[row].problem = "cannot be played";
        while (nextEnd < rows.size() && (rows[nextEnd].endKnown || !rows[nextEnd].problem.empty())) ++nextEnd;
        changed = true;
      }
      // No event came, so the switch below has nothing to read.
      continue;
    }
    switch (event.type) {
      case SDL_QUIT: return std::nullopt;
      case SDL_KEYDOWN: {
        const SDL_Keycode key = event.key.keysym.sym;
        if (key == SDLK_ESCAPE || key == SDLK_F8) {
          status = left;
          return std::nullopt;
        }
        if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && !rows.empty()) return rows[selected].path;
        // size() is unsigned: without the test an empty list would make last a huge index.
        const std::size_t last = rows.empty() ? 0 : rows.size() - 1;
        const std::size_t before = selected;
        if (key == SDLK_DOWN) selected = std::min(selected + 1, last);
        if (key == SDLK_UP) selected = selected > 0 ? selected - 1 : 0;
        if (key == SDLK_PAGEDOWN) selected = std::min(selected + listRowsShown, last);
        // Compared before subtracting, since the unsigned index would wrap instead of going below
        // 0.
        if (key == SDLK_PAGEUP) selected = selected > listRowsShown ? selected - listRowsShown : 0;
        if (key == SDLK_HOME) selected = 0;
        if (key == SDLK_END) selected = last;
        // The redraw above has already cleared changed, so no pending one is lost here.
        changed = selected != before;
        const KeyDown down = mapKeyDown(key, event.key.keysym.scancode, event.key.keysym.mod);
        if (down.action == KeyAction::toggleFullScreen) host.windowKey(down.action);
        break;
      }
      case SDL_WINDOWEVENT: host.window_.windowEvent(event.window); break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET: host.window_.renderReset(); break;
      default: break;
    }
  }
}

}  // namespace qx::sdl
