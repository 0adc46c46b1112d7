// The window host's waits: program time paced on the real clock, the events taken in meanwhile, the window's end.
#include <SDL.h>

#include <algorithm>
#include <thread>

#include "hosts/sdl/end_signals.h"
#include "hosts/sdl/sdl_host.h"
#include "platform/pacing.h"
#include "platform/platform.h"
#include "platform/program_end.h"

namespace qx::sdl {

namespace {

// The longest a key poll's idle time lasts without input.
constexpr std::int64_t longestIdleUs = 1'000'000;
// The game's own asking for input while it computes reaches the window system at most this often.
constexpr std::int64_t pumpEveryUs = 2'000;
// Sleeps shorter than this are timed precisely (events wait until after them).
constexpr std::int64_t preciseSleepUs = 2'000;

}  // namespace

void SdlHost::run(std::int64_t untilUs, bool idle) {
  const std::int64_t askedUs = untilUs;
  mode_->waitBegins();
  // A key poll's idle time lasts until input arrives: a waiting prompt sleeps.
  if (idle) untilUs = std::max(untilUs, nowUs() + longestIdleUs);
  bool inputArrived = false;
  for (;;) {
    SDL_Event event;
    // A jump runs through the waits without pacing: events a few times a frame's length.
    if (!mode_->jumping() || clock_.realUs() - lastPumpRealUs_ >= 20'000) {
      lastPumpRealUs_ = clock_.realUs();
      while (SDL_PollEvent(&event)) inputArrived |= handleEvent(event);
      endIfAsked();
      input_.deliverRepeats(inputUs());
      housekeeping();
    }
    // The match's watchers are given what they lack as the waits go.
    if (watchers_ != nullptr) watchers_->poll();
    const WindowMode::Turn turn = mode_->turn(untilUs, idle, askedUs, inputArrived);
    if (turn == WindowMode::Turn::done) return;
    if (turn == WindowMode::Turn::again) continue;
    if (paused() || mode_->stands()) {
      // Program time stands still; only the window is drawn again when it needs it.
      audio_.idle(nowUs());
      window_.redrawIfNeeded();
      mode_->whileStanding();
      if (SDL_WaitEventTimeout(&event, sleepLimitMs()) != 0) handleEvent(event);
      continue;
    }
    if (mode_->holds(untilUs, inputArrived)) {
      // Held for the other side, as in a pause: the window drawn, the session taken in often.
      window_.presentIfDue(nowUs(), untilUs, true);
      const int sleepMs = mode_->heldSleepMs();
      if (SDL_WaitEventTimeout(&event, std::min(sleepMs, sleepLimitMs())) != 0) inputArrived |= handleEvent(event);
      continue;
    }
    std::int64_t now = nowUs();
    audio_.idle(now);
    window_.presentIfDue(now, untilUs, false);
    now = nowUs();
    if (observer_ != nullptr) observer_->waited(now, presents());
    if (now >= untilUs && mode_->mayEnd(untilUs)) {
      mode_->waitEnds(untilUs, idle, askedUs);
      // Far behind: the clock slips, and the frames to come keep their pace.
      if (!idle && now - untilUs > pacing::longestLagUs) clock_.slip(now - untilUs);
      return;
    }
    if (idle && inputArrived && now >= askedUs) return;

    std::int64_t wakeUs = untilUs;
    const std::int64_t presentUs = window_.nextPresentUs(now, untilUs);
    if (presentUs >= 0) wakeUs = std::min(wakeUs, std::max(now, presentUs));
    const std::int64_t repeatUs = input_.nextRepeatUs();
    if (repeatUs >= 0) wakeUs = std::min(wakeUs, repeatUs);
    wakeUs = std::min(wakeUs, mode_->wakeUs(now));
    if (wakeUs <= now) continue;

    // The real time to the wake (a replay's speed runs program time faster or slower).
    const std::int64_t realToWakeUs = (wakeUs - now) * ProgramClock::realRate / clock_.rate();
    if (realToWakeUs > preciseSleepUs) {
      // Sleep until an event or a millisecond before the wake time.
      const auto timeoutMs = static_cast<int>(std::min<std::int64_t>((realToWakeUs - 1'000) / 1'000, sleepLimitMs()));
      if (SDL_WaitEventTimeout(&event, std::max(1, timeoutMs)) != 0) inputArrived |= handleEvent(event);
    } else {
      sleepUntil(wakeUs);
    }
  }
}

int SdlHost::sleepLimitMs() const {
  std::int64_t limitUs = static_cast<std::int64_t>(sleepCapMs_) * 1'000;
  const std::int64_t realNow = clock_.realUs();
  auto until = [&](bool waiting, std::int64_t atUs) {
    if (waiting) limitUs = std::min(limitUs, std::max<std::int64_t>(0, atUs - realNow));
  };
  until(!notice_.empty(), noticeUntilRealUs_);
  const std::int64_t awayDue = away_.nextChangeUs(mode_->awayPauseEnds());
  until(awayDue >= 0, awayDue);
  const std::int64_t windowDue = window_.nextRealDueUs();
  until(windowDue >= 0, windowDue);
  // Pictures being saved are told of soon after.
  if (window_.savingShots()) limitUs = std::min<std::int64_t>(limitUs, 50'000);
  return std::max(1, static_cast<int>((limitUs + 999) / 1'000));
}

void SdlHost::housekeeping() {
  if (mode_->titleDue(nowUs())) updateTitle();
  if (window_.savingShots()) reportScreenshots(false);
  if (clips_.busy()) {
    for (const std::string& notice : clips_.finished()) notify(notice);
  }
  const std::int64_t realNow = clock_.realUs();
  if (!notice_.empty() && realNow >= noticeUntilRealUs_) {
    notice_.clear();
    updateTitle();
  }
  if (window_.sizeSettled(realNow)) tell(WindowChange::windowSize);
  // Away, the game pauses; online only while away, and a minute at most.
  switch (away_.at(realNow, mode_->awayPauseEnds(), paused(), settings_.pauseWhenInactive)) {
    case AwayRule::Act::pause: setPaused(true); break;
    case AwayRule::Act::resume: setPaused(false); break;
    case AwayRule::Act::none: break;
  }
  window_.housekeeping(realNow);
}

void SdlHost::sleepUntil(std::int64_t wakeUs) { std::this_thread::sleep_until(clock_.at(wakeUs)); }

void SdlHost::endIfAsked() {
  if (endStatus_ < 0 && endSignal() != 0) endStatus_ = signalEndBase + endSignal();
  // A window destroyed by another program ends as its close button does.
  if (endStatus_ < 0 && window_.destroyed(false)) endStatus_ = 0;
  const bool restart = mode_->restartPending();
  if (endStatus_ >= 0 || restart) {
    // The player's own end, or a jump back: not the replay's end, which is not compared.
    mode_->endedHere();
    throw ProgramEnd{restart ? 0 : endStatus_};
  }
}

void SdlHost::pumpInput() {
  // The game asks many times a frame; each asking of the window system costs
  // a few system calls, and a key seen now waits for the next wait anyway:
  // the window system is asked at most every pumpEveryUs, the events already
  // taken in are handled at once.
  const std::int64_t realNow = clock_.realUs();
  if (realNow - lastPumpRealUs_ >= pumpEveryUs || realNow < lastPumpRealUs_) {
    lastPumpRealUs_ = realNow;
    SDL_PumpEvents();
  }
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handleEvent(event);
  input_.deliverRepeats(inputUs());
  endIfAsked();
  // The pause holds the program here until the next keystroke.
  if (paused() || mode_->stands()) run(nowUs(), false);
}

bool SdlHost::handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // The close button: the window ends, wherever the game is.
      endStatus_ = 0;
      return true;
    case SDL_WINDOWEVENT: handleWindowEvent(event.window); return false;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: window_.renderReset(); return false;
    case SDL_MOUSEMOTION:
      window_.pointerMoved();
      if (replay_ != nullptr && mode_ == replay_.get()) replay_->pointer(event.motion.x, event.motion.y, 0);
      return false;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // A watched replay's seek bar: pressed on it, the moment follows the pointer; let go, the replay goes there.
      if (replay_ != nullptr && mode_ == replay_.get() && event.button.button == SDL_BUTTON_LEFT)
        replay_->pointer(event.button.x, event.button.y, event.type == SDL_MOUSEBUTTONDOWN ? 1 : -1);
      return false;
    default: return input_.handleEvent(event, inputUs());
  }
}

void SdlHost::handleWindowEvent(const SDL_WindowEvent& event) {
  window_.windowEvent(event);
  switch (event.event) {
    case SDL_WINDOWEVENT_HIDDEN:
      // Hidden, or destroyed by another program: the window system says which.
      if (window_.destroyed(true)) endStatus_ = 0;
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // Keys held when the focus went are never seen going up.
      input_.releaseAll();
      away_.focusLost(clock_.realUs());
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: away_.focusGained(); break;
    case SDL_WINDOWEVENT_MINIMIZED:
      input_.releaseAll();
      away_.minimised(clock_.realUs());
      break;
    default: break;
  }
}

void SdlHost::idleUntilUs(std::int64_t untilUs) {
  // Alone (or once the session has ended) a prompt sleeps until input arrives;
  // online, a key poll's idle time ends where it was asked to on both sides.
  const bool onTime = mode_->idleEndsOnTime();
  run(untilUs, !onTime);
  if (onTime) mode_->idleEnded(untilUs);
}

}  // namespace qx::sdl
