// The window host in an online game: the hellos before the program, the keys through the session, the lockstep's
// holds, and what the player is told.
#include <algorithm>

#include "hosts/sdl/end_signals.h"
#include "hosts/sdl/messages.h"
#include "hosts/sdl/sdl_host.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace qx::sdl {

namespace {

// The waiting screen's lines, broken at spaces to fit the screen's width.
std::vector<std::string> fitted(const std::vector<std::string>& lines) {
  constexpr std::size_t width = static_cast<std::size_t>(textColumns);
  std::vector<std::string> out;
  for (std::string line : lines) {
    while (line.size() > width) {
      std::size_t cut = line.rfind(' ', width);
      if (cut == std::string::npos || cut == 0) cut = width;
      out.push_back(line.substr(0, cut));
      line = line.substr(line[cut] == ' ' ? cut + 1 : cut);
    }
    out.push_back(line);
  }
  return out;
}

}  // namespace

void SdlHost::showWaitingScreen(const std::vector<std::string>& lines) {
  GraphicsScreen screen;
  screen.clear();
  const std::vector<std::string> rows = fitted(lines);
  const int top = std::max(1, (textRows - static_cast<int>(rows.size())) / 2 + 1);
  for (std::size_t i = 0; i < rows.size() && top + static_cast<int>(i) <= textRows; ++i) {
    const int column = static_cast<int>(textColumns - rows[i].size()) / 2 + 1;
    screen.locate(top + static_cast<int>(i), column);
    screen.print(rows[i], false);
  }
  window_.showPicture(screen.pixels());
  window_.freeze();
  window_.redrawIfNeeded();
}

int SdlHost::awaitOnlineStart(online::Session& session, const std::vector<std::string>& lines, const std::string& title,
                              std::int64_t giveUpUs) {
  showWaitingScreen(lines);
  window_.setTitle(std::string(windowTitle) + " - " + title);
  const std::int64_t startedUs = clock_.realUs();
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
            if (down.action == KeyAction::toggleFullScreen) windowKey(down.action);
            break;
          }
          case SDL_WINDOWEVENT: window_.windowEvent(event.window); break;
          case SDL_RENDER_TARGETS_RESET:
          case SDL_RENDER_DEVICE_RESET: window_.renderReset(); break;
          default: break;
        }
      } while (SDL_PollEvent(&event));
    }
    if (endSignal() != 0) return signalEndBase + endSignal();
    session.setClock(timeOfDay());
    session.poll();
    if (session.readyToStart()) return -1;
    if (session.state() == online::State::ended) failure = session.endMessage();
    if (giveUpUs > 0 && clock_.realUs() - startedUs >= giveUpUs) {
      failure = "No host answered in " + std::to_string(giveUpUs / 1'000'000) + " s";
    }
    const std::int64_t realNow = clock_.realUs();
    if (window_.sizeSettled(realNow)) tell(WindowChange::windowSize);
    window_.housekeeping(realNow);
    window_.redrawIfNeeded();
  }
  // The reason stays in the window until a key, a controller's button or the close button.
  warning(failure);
  showWaitingScreen({failure, "", "Press a key"});
  window_.setTitle(std::string(windowTitle) + " - " + failure);
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  for (;;) {
    if (endSignal() != 0) return signalEndBase + endSignal();
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, sleepLimitMs()) == 0) continue;
    if (event.type == SDL_QUIT || event.type == SDL_CONTROLLERBUTTONDOWN) return 1;
    if (event.type == SDL_KEYDOWN && event.key.repeat == 0 &&
        !mapKeyDown(event.key.keysym.sym, event.key.keysym.scancode, event.key.keysym.mod).modifierOnly) {
      return 1;
    }
    if (event.type == SDL_WINDOWEVENT) window_.windowEvent(event.window);
    window_.redrawIfNeeded();
  }
}

void SdlHost::setSession(online::Session* session) {
  session_ = session;
  online_ = session != nullptr ? std::make_unique<online::OnlineKeys>(*session) : nullptr;
  source_ = online_ != nullptr ? static_cast<KeySource*>(online_.get()) : &playerKeys_;
  if (online_ != nullptr) online_->onKey([this](const online::SessionKey&) { onlineKeyEntered_ = true; });
  onlineHeld_ = false;
  onlineQuiet_ = false;
  onlineLine_.clear();
  onlineHold_.clear();
  if (session == nullptr) {
    input_.padsFor(0);
    updateTitle();
    return;
  }
  input_.padsFor(session->role() == online::Role::host ? 1 : 2);
  // The program starts now, at program time 0 on both sides, however long the hellos took.
  clock_.setNow(0);
  tellOnline();
  notify("input delay " + std::to_string(session->inputDelayUs() / 1000) + " ms");
}

void SdlHost::idleUntilUs(std::int64_t untilUs) {
  // Alone (or once the session has ended) a prompt sleeps until input arrives.
  if (!onlinePlaying()) {
    run(untilUs, true);
    return;
  }
  // Online, a key poll's idle time ends where it was asked to on both sides:
  // the clock holds there until the next wait, as a pause holds it.
  run(untilUs, false);
  holdForOnline(true);
  clock_.setNow(untilUs);
}

bool SdlHost::stepOnline(std::int64_t untilUs, bool& keysEntered) {
  // Keys enter only inside the platform's waits, at their stamps; between
  // waits they would be held for the next one and enter at its start.
  if (platform_ == nullptr || !platform_->inWait()) return false;
  const std::int64_t now = nowUs();
  onlineKeyEntered_ = false;
  const std::int64_t reach = online_->enterUpTo(*platform_, now, untilUs);
  keysEntered |= onlineKeyEntered_;
  const bool held = now >= reach && reach < untilUs;
  holdForOnline(held);
  tellOnline();
  return held;
}

void SdlHost::holdForOnline(bool hold) {
  if (hold == onlineHeld_) return;
  onlineHeld_ = hold;
  if (hold) {
    clock_.pause();
  } else if (!paused()) {
    clock_.resume();
  }
}

void SdlHost::tellOnline() {
  if (const std::optional<std::string> ended = online_->takeEndMessage()) notify(*ended);
  const std::string hold = online_->holdText();
  if (onlineQuiet_ != !hold.empty()) {
    onlineQuiet_ = !hold.empty();
    applySoundLevel();
  }
  std::string line;
  if (session_->state() == online::State::playing) {
    line = session_->role() == online::Role::host ? "online as player 1" : "online as player 2";
  }
  if (line != onlineLine_) {
    onlineLine_ = line;
    updateTitle();
  }
  showOnlineHold(hold);
}

void SdlHost::showOnlineHold(const std::string& hold) {
  if (hold == onlineHold_) return;
  // On the picture and in the title while it holds; another notice meanwhile (F9, F12, the end) stays.
  if (!hold.empty()) {
    showNotice(hold, 0);
  } else if (notice_ == onlineHold_) {
    clearNotice();
  }
  onlineHold_ = hold;
}

}  // namespace qx::sdl
