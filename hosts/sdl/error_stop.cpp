// The error stop: the error's message in the window until the player has read it.
#include "hosts/sdl/error_stop.h"

#include "hosts/sdl/end_signals.h"
#include "hosts/sdl/keymap.h"
#include "hosts/sdl/sdl_host.h"
#include "platform/platform.h"
#include "platform/program_end.h"

namespace qx::sdl {

void ErrorStop::hold(SdlHost& host, const std::string& errorLine) {
  // The error message stays in the window, as on the reference machine,
  // until a key, a controller button or the close button.
  host.setPaused(false);
  host.window_.showErrorStop(errorLine, host.platform_ != nullptr ? &host.platform_->screen() : nullptr);
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  for (;;) {
    // A signal ends the program with its own status, during the message too.
    if (endSignal() != 0) throw ProgramEnd{signalEndBase + endSignal()};
    if (host.window_.destroyed(false)) return;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, host.sleepLimitMs()) == 0) {
      if (host.window_.savingShots()) host.reportScreenshots(false);
      if (!host.notice_.empty() && host.clock_.realUs() >= host.noticeUntilRealUs_) {
        host.notice_.clear();
        host.updateTitle();
      }
      host.window_.housekeeping(host.clock_.realUs());
      host.window_.redrawIfNeeded();
      continue;
    }
    switch (event.type) {
      case SDL_QUIT:
      case SDL_CONTROLLERBUTTONDOWN: return;
      case SDL_KEYDOWN: {
        if (event.key.repeat != 0) break;
        const KeyDown down = mapKeyDown(event.key.keysym.sym, event.key.keysym.scancode, event.key.keysym.mod);
        if (down.modifierOnly || down.action == KeyAction::toggleSound) break;
        if (down.action == KeyAction::toggleFullScreen || down.action == KeyAction::screenshot) {
          host.windowKey(down.action);
          break;
        }
        return;
      }
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_HIDDEN && host.window_.destroyed(true)) return;
        host.window_.needsRedraw();
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET: host.window_.renderReset(); break;
      default: break;
    }
    host.window_.redrawIfNeeded();
  }
}

}  // namespace qx::sdl
