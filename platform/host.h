// What a host (headless, window, web page) provides to the platform: time, picture, tones, input.
#pragma once

#include <cstdint>
#include <string>

#include "platform/key_wait.h"

namespace qx {

// The machine's rules, numbered as the replay format that records them. The
// first rules took a wait for a tone out of its frame's work and left the
// keystrokes typed in play for the question that ends it; the current ones
// add the wait to the frame and give a question only keys of its own. A
// recording made under the first rules plays back under them.
enum class MachineRules { first = 1, current = 2 };

class Platform;
class GraphicsScreen;

struct TimeOfDay {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
};

// The host side of the platform. The platform keeps every rule (pixels, text,
// key strings, event keys, tone timing) and the program time the game sees; a
// host only paces the waits, shows pictures, sounds tones and delivers
// keystrokes through platform.enterKey().
class Host {
 public:
  virtual ~Host() = default;

  // Called once by the Platform that drives this host.
  virtual void attach(Platform& platform) = 0;

  // The host's clock in microseconds of program time: where it stands on the
  // way through a wait. It paces the waits and times the keys that come in
  // them; after a wait the platform's program time is the wait's end.
  virtual std::int64_t nowUs() = 0;

  // Let program time pass until untilUs; keystrokes that arrive meanwhile go
  // to platform.enterKey(). Returns at untilUs or later, never earlier. A
  // host that returns much later (a stalled machine) moves its clock back to
  // untilUs, as a pause does, rather than race through the frames to come.
  virtual void waitUntilUs(std::int64_t untilUs) = 0;

  // A key poll's idle time: like waitUntilUs, but a host may sleep longer (to
  // the next input or display refresh) to save the processor; the idle time
  // then ends at the first poll at or after the first key that came.
  virtual void idleUntilUs(std::int64_t untilUs) { waitUntilUs(untilUs); }

  // Take in input that is waiting now, without letting time pass; its keys
  // are held for the next wait. An end the host throws here (ProgramEnd), or
  // in a wait that lasts no time, takes effect at the next wait that lasts.
  virtual void pumpInput() {}

  // Show this screen to the player, held until the next call.
  virtual void showPicture(const GraphicsScreen& screen) = 0;

  // Start a tone at program time startUs; the platform never overlaps tones.
  virtual void startTone(int frequencyHz, float durationTicks, std::int64_t startUs, std::int64_t durationUs) = 0;

  // The frame loop is about to begin a frame.
  virtual void frameBegins() {}

  // The game now waits for another kind of key, or play has begun: for a host
  // that offers the keys that fit.
  virtual void keyWaitChanged(KeyWait /*kind*/) {}

  // The game wrote text on this row of the text grid (from 1), or cleared
  // the screen (0): for a host that tells the game's words (a screen reader).
  // Information only.
  virtual void textChanged(int /*row*/) {}

  // The time of day now.
  virtual TimeOfDay timeOfDay() = 0;

  // The machine's rules this run keeps: a watched replay's own, else today's.
  virtual MachineRules rules() { return MachineRules::current; }

  // Where the program's own data (the title file) lives when it is not in the
  // working directory.
  virtual std::string dataDirectory() = 0;

  // The program is ending with this status, the screen as it stands; the host
  // restores what it changed (a window may keep an error message up first).
  virtual void programEnds(int status, const std::string& errorLine) = 0;
};

}  // namespace qx
