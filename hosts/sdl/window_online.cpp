// The window in an online game: the hellos before the program, the keys through the session, the lockstep's holds,
// and what the player is told.
#include "hosts/sdl/window_online.h"

#include <algorithm>

#include "hosts/sdl/end_signals.h"
#include "hosts/sdl/messages.h"
#include "hosts/sdl/notice_layout.h"
#include "hosts/sdl/sdl_host.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace qx::sdl {

namespace {

// The waiting screen's width for its lines.
constexpr int waitingColumns = textColumns - 2;

// The waiting screen's lines, broken at spaces (long words at hyphens) to fit the screen's width with a column
// free at either edge.
std::vector<std::string> fitted(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    for (std::string& row : wrapText(line, static_cast<std::size_t>(waitingColumns))) out.push_back(std::move(row));
  }
  return out;
}

// The waiting screen before an online game: the lines in the adapter's font.
void showWaitingScreen(SdlWindow& window, const std::vector<std::string>& lines) {
  GraphicsScreen screen;
  screen.clear();
  const std::vector<std::string> rows = fitted(lines);
  const int top = std::max(1, (textRows - static_cast<int>(rows.size())) / 2 + 1);
  for (std::size_t i = 0; i < rows.size() && top + static_cast<int>(i) <= textRows; ++i) {
    const int column = static_cast<int>(textColumns - rows[i].size()) / 2 + 1;
    screen.locate(top + static_cast<int>(i), column);
    screen.print(rows[i], false);
  }
  window.showPicture(screen.pixels());
  window.freeze();
  window.redrawIfNeeded();
}

}  // namespace

void WindowOnline::showLines(SdlHost& host, const std::vector<std::string>& lines, const std::string& title) {
  showWaitingScreen(host.window_, lines);
  host.window_.setTitle(std::string(windowTitle) + " - " + title);
  SDL_PumpEvents();
}

int WindowOnline::awaitStart(SdlHost& host, online::Session& session, const std::vector<std::string>& lines,
                             const std::string& title, std::int64_t giveUpUs) {
  const std::int64_t startedUs = host.clock_.realUs();
  return awaitStart(
      host,
      [&](std::string& failure) {
        session.setClock(host.timeOfDay());
        session.poll();
        if (session.readyToStart()) return true;
        if (session.state() == online::State::ended) failure = session.endMessage();
        if (giveUpUs > 0 && host.clock_.realUs() - startedUs >= giveUpUs) {
          failure = "No host answered in " + std::to_string(giveUpUs / 1'000'000) + " s";
        }
        return false;
      },
      lines, title);
}

int WindowOnline::awaitStart(SdlHost& host, const std::function<bool(std::string& failure)>& ready,
                             const std::vector<std::string>& lines, const std::string& title) {
  showLines(host, lines, title);
  std::string failure;
  while (failure.empty()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, 5) != 0) {
      do {
        switch (event.type) {
          case SDL_QUIT: return 0;
          case SDL_KEYDOWN: {
            const SDL_Keycode key = event.key.keysym.sym;
            // Esc or F8 gives up waiting, as the close button does.
            if (key == SDLK_ESCAPE || key == SDLK_F8) return 0;
            const KeyDown down = mapKeyDown(key, event.key.keysym.scancode, event.key.keysym.mod);
            if (down.action == KeyAction::toggleFullScreen) host.windowKey(down.action);
            break;
          }
          case SDL_WINDOWEVENT: host.window_.windowEvent(event.window); break;
          case SDL_RENDER_TARGETS_RESET:
          case SDL_RENDER_DEVICE_RESET: host.window_.renderReset(); break;
          default: break;
        }
      } while (SDL_PollEvent(&event));
    }
    if (endSignal() != 0) return signalEndBase + endSignal();
    if (ready(failure)) return -1;
    const std::int64_t realNow = host.clock_.realUs();
    if (host.window_.sizeSettled(realNow)) host.tell(WindowChange::windowSize);
    host.window_.housekeeping(realNow);
    host.window_.redrawIfNeeded();
  }
  return showFailure(host, failure);
}

int WindowOnline::showFailure(SdlHost& host, const std::string& failure) {
  // The reason stays in the window until a key, a controller's button or the close button.
  warning(failure);
  showWaitingScreen(host.window_, {failure, "", "Press a key"});
  host.window_.setTitle(std::string(windowTitle) + " - " + failure);
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  for (;;) {
    if (endSignal() != 0) return signalEndBase + endSignal();
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, host.sleepLimitMs()) == 0) continue;
    if (event.type == SDL_QUIT || event.type == SDL_CONTROLLERBUTTONDOWN) return 1;
    if (event.type == SDL_KEYDOWN && event.key.repeat == 0 &&
        !mapKeyDown(event.key.keysym.sym, event.key.keysym.scancode, event.key.keysym.mod).modifierOnly) {
      return 1;
    }
    if (event.type == SDL_WINDOWEVENT) host.window_.windowEvent(event.window);
    host.window_.redrawIfNeeded();
  }
}

WindowOnline::WindowOnline(SdlHost& host, online::Session& session) : host_(host), keys_(session, keyEntered_) {}

void WindowOnline::start() {
  host_.input_.padsFor(session().role() == online::Role::host ? 1 : 2);
  // The program starts now, at program time 0 on both sides, however long the hellos took.
  host_.clock_.setNow(0);
  tell();
  // Above the game's last row, which its title's menu leaves blank: "Press F8 to Exit." stays whole.
  host_.notify("input delay " + std::to_string(session().inputDelayUs() / 1000) + " ms", NoticePlace::aboveFoot);
}

bool WindowOnline::step(std::int64_t untilUs, bool& keysEntered) {
  // Keys enter only inside the platform's waits, at their stamps; between
  // waits they would be held for the next one and enter at its start.
  allowedUs_ = KeySource::never;
  if (host_.platform_ == nullptr || !host_.platform_->inWait()) return false;
  const std::int64_t now = host_.nowUs();
  keyEntered_ = false;
  const std::int64_t reach = keys_.enterUpTo(*host_.platform_, now, untilUs);
  keysEntered |= keyEntered_;
  allowedUs_ = reach;
  // Held once the clock has come to where the lockstep lets it go, or past it (a wake that came late): the
  // other side's keys for the time between may still come, and enter in this wait.
  const bool held = now >= reach && reach < untilUs;
  hold(held);
  tell();
  return held;
}

void WindowOnline::whileStanding() {
  session().poll();
  tell();
}

std::int64_t WindowOnline::wakeUs(std::int64_t nowUs) {
  return std::min(keys_.nextEventUs(), playing() ? nowUs + online::sentUpToStepUs : KeySource::never);
}

void WindowOnline::idleEnded(std::int64_t untilUs) {
  hold(true);
  host_.clock_.setNow(untilUs);
}

std::string WindowOnline::title(const std::string& hostTitle, const std::string& saidLine, std::string& fullScreenLine,
                                std::int64_t nowUs) {
  const std::string title = WindowMode::title(hostTitle, saidLine, fullScreenLine, nowUs);
  return line_.empty() ? title : title + " - " + line_;
}

void WindowOnline::hold(bool hold) {
  if (hold == held_) return;
  held_ = hold;
  if (hold) {
    host_.clock_.pause();
  } else if (!host_.paused()) {
    host_.clock_.resume();
  }
}

void WindowOnline::tell() {
  if (const std::optional<std::string> ended = keys_.takeEndMessage()) host_.notify(*ended);
  const std::string hold = keys_.holdText();
  if (quiet_ != !hold.empty()) {
    quiet_ = !hold.empty();
    host_.applySoundLevel();
  }
  std::string line;
  if (session().state() == online::State::playing) {
    line = session().role() == online::Role::host ? "online as player 1" : "online as player 2";
  }
  if (line != line_) {
    line_ = line;
    host_.updateTitle();
  }
  showHold(hold);
}

void WindowOnline::showHold(const std::string& hold) {
  if (hold == hold_) return;
  // On the picture and in the title while it holds; another notice meanwhile (F9, F12, the end) stays.
  if (!hold.empty()) {
    host_.showNotice(hold, 0);
  } else if (host_.notice_ == hold_) {
    host_.clearNotice();
  }
  hold_ = hold;
}

}  // namespace qx::sdl
