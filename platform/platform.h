// The platform primitives the game calls: display, text, keys, event keys, tones, time, random, files.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/key_wait.h"
#include "platform/keyboard.h"
#include "platform/program_end.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/shown_picture.h"
#include "platform/sprite.h"
#include "platform/timeline.h"

namespace qx {

// The services of the reference machine, realised on a Host. Everything the
// game sees is decided here, so every host shows the same pixels, texts and
// tones at the same program times.
//
// Program time is the platform's own schedule: it moves only in waits, and
// after a wait it is exactly the wait's end, however late the host woke; the
// host's clock only paces the waits. A key enters the game only inside a wait,
// at a program time in that wait (from, to]; one that a host hands over while
// the game computes is held for the next wait. So the game's timeline is the
// same on every host, and a recording of its keys plays it again anywhere.
class Platform {
 public:
  // What the machine holds between two steps of the game (no wait running):
  // with the game's own state, enough to go on from there as the program did.
  struct State {
    GraphicsScreen screen;
    GraphicsScreen shown;
    Keyboard::Saved keyboard;
    std::uint64_t random = 0;
    bool pictureHeld = false;
    bool steadyKept = false;
    std::int64_t toneEndUs = 0;
    std::int64_t frameStartUs = 0;
    KeyWait keyWait = KeyWait::none;
    std::int64_t scheduleUs = 0;
    std::int64_t lastEntryUs = 0;
    std::vector<std::string> heldKeys;
    std::string imagePathRead;
    TimeOfDay startTime;
  };

  explicit Platform(Host& host);
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // Display and text.
  void setGraphicsMode();
  void clearScreen();
  void printAt(int row, int column, std::string_view text, bool newline);
  // Print at the cursor.
  void print(std::string_view text, bool newline);
  // The score form "##": rounded, right-aligned in two cells, "%" and the whole
  // number when it does not fit; ends the line.
  void printNumber2(int row, int column, float value);
  // Throws FileError 5 when the sprite would not fit on the screen.
  void putSprite(int x, int y, SpriteView sprite);
  void drawLine(int x1, int y1, int x2, int y2, int colour);
  void setCursorVisible(bool on);
  void moveCursorLeft();

  // The picture rule: showPicture shows the screen as it stands; holdPicture
  // keeps the shown picture through the waits that follow (the rest of a
  // frame) until the next showPicture. Key waits and the pause show the screen.
  void showPicture();
  void holdPicture() { pictureHeld_ = true; }
  // A wall flash: the screen as it stands is shown for one display refresh
  // (pacing::flashShownUs), then the picture shown before it comes back; in a
  // frame that is the frame's picture. The screen itself is not touched. A
  // flash that comes while another is up follows it, and a picture shown
  // meanwhile comes back after the last one.
  void showFlash();
  // Whether the picture the host is handed (or holds) is a wall flash, for a
  // host that shows flashes softly. Information only.
  bool showsFlash() const { return flashUp_; }

  // Keyboard.
  std::string pollKey();
  void flushKeyBuffer();
  void armEventKey(EventKey key, std::function<void()> handler);
  // An event check point: a remembered F1 or F8 press runs its handler here.
  void checkPoint();
  // Poll until a key arrives, one poll (and check point) per poll interval;
  // kind says which keys the wait takes (see setKeyWait).
  std::string waitForKey(KeyWait kind = KeyWait::anyKey);
  // Tell the host which keys fit now, when that changes. Leaving play for a
  // prompt, the keystrokes typed in play and not yet taken are dropped (those
  // after an F1 or F8 press are kept for what it brings).
  void setKeyWait(KeyWait kind);
  KeyWait keyWait() const { return keyWait_; }
  // The player whose paddle keys steer now: the one in turn (player 1 alone) while frames run; 0 at a prompt
  // and from the pause between points to the next frame. The same at the same program time on every host
  // that runs the same keys. Information only: nothing the game computes reads it.
  int steeringPlayer() const { return betweenPoints_ ? 0 : playerWhoMoves(keyWait_); }

  // Tones: wait while one still sounds, start this one, return.
  void playTone(int frequencyHz, float durationTicks);
  void beep();

  // Pacing. frameBegins marks the start of a frame; frameDelay waits until the
  // frame has lasted its work plus delayTurns turns, where the work is its
  // work time and every wait for a tone in it; pause waits turns turns with
  // the screen shown.
  void frameBegins();
  void frameDelay(int delayTurns);
  void pause(int turns);
  std::int64_t programTimeUs() const { return scheduleUs_; }

  // Clock and random numbers. The time of day is the host's at the program's
  // start plus program time.
  TimeOfDay timeOfDay() const;
  TimeOfDay startTimeOfDay() const { return startTime_; }
  // The machine's rules this run keeps, as its host said at the start.
  MachineRules rules() const { return rules_; }
  void seedRandom(int seed16) { random_.seed(seed16); }
  float random() { return random_.next(); }
  std::uint64_t randomState() const { return random_.state(); }

  // A keystroke from the host: inside a wait it enters the keyboard now, at a
  // program time in the wait; between waits it is held for the next one,
  // unless keys between waits enter at once (the headless runner's script).
  void enterKey(const std::string& key) { enterKeyAt(key, host_.nowUs()); }
  // The same with the program time the key should have (a replay's, another
  // player's): it enters at that time when it falls in the wait now running,
  // else at the nearest time the wait allows.
  void enterKeyAt(const std::string& key, std::int64_t atUs);
  void enterKeysBetweenWaits(bool atOnce) { keysBetweenWaitsAtOnce_ = atOnce; }
  // Told of every key that enters and every wait that ends; nullptr for none.
  void setTimelineWatcher(TimelineWatcher* watcher) { watcher_ = watcher; }
  // Whether a wait is running, the program time it began at, and the time
  // that an end now, inside it, has (as a key now would).
  bool inWait() const { return inWait_; }
  std::int64_t waitFromUs() const { return waitFromUs_; }
  std::int64_t entryTimeUs() { return entryTimeUs(host_.nowUs()); }
  // The earliest program time a key handed over now can enter at: inside the wait now running, after its
  // start and the last key's; between waits, inside the next.
  std::int64_t earliestEntryUs() const { return inWait_ ? std::max(waitFromUs_ + 1, lastEntryUs_) : scheduleUs_ + 1; }

  // Read the image file fileName (working directory first, then the data
  // directory) into buffer. Throws FileError.
  void loadScreenImage(const std::string& fileName, std::span<std::uint8_t> buffer);
  // The path the last image file was looked for at (empty before any).
  const std::string& imagePathRead() const { return imagePathRead_; }

  // Write "<message> in line 11012" at the cursor and end the program (status 1).
  [[noreturn]] void stopWithError(int number);
  // End the program normally (status 0).
  [[noreturn]] void leaveProgram();

  // Hold F1 and F8 while the title's file error is being handled.
  void holdEvents() { keyboard_.holdEvents(); }
  void releaseEvents() { keyboard_.releaseEvents(); }

  // Between two steps of the game, no flash up: what the machine holds, and
  // back to it (the event keys' handlers armed on this platform kept; the host
  // is handed the picture it showed then).
  State saveState();
  void restoreState(const State& state);

  GraphicsScreen& screen() { return screen_; }
  // The picture the host was shown last, as it was shown (put together now;
  // the host is handed each picture without a copy of its own).
  const GraphicsScreen& shownPicture() { return pictures_->shown.picture(); }
  Keyboard& keyboard() { return keyboard_; }
  Host& host() { return host_; }
  // Program time at which the tone now sounding (or the last one) ends.
  std::int64_t toneEndUs() const { return toneEndUs_; }

 private:
  // Let program time pass, showing the screen first unless the picture is held.
  void waitUntil(std::int64_t untilUs);
  // Let program time pass to untilUs, ending the flashes whose refresh is over
  // on the way; idle as a key poll does when no flash is up.
  void passTime(std::int64_t untilUs, bool idle);
  void runWait(std::int64_t untilUs, bool idle);
  // The flash on display has had its refresh: show the next one or the picture to come back to.
  void endFlash();
  // Hand the host this picture to show.
  void show(GraphicsScreen& picture);
  // The host takes in its input; an end it asks for meanwhile takes effect at the next wait that lasts.
  void pumpHost();
  // The wait (scheduleUs_, untilUs] begins: held keys enter, a host's end takes effect.
  // Returns whether keys entered.
  bool beginWait(std::int64_t untilUs, bool openEnded);
  void endWait(std::int64_t reachedUs);
  // The host's wait to untilUs, stopping at each whole second on the way when watched.
  void hostWait(std::int64_t untilUs);
  // The time in the wait now running nearest to wantedUs, and not before the last key's.
  std::int64_t entryTimeUs(std::int64_t wantedUs) const;

  // A frame has at most three flashes (a side wall, the floor or ceiling, the
  // back wall): one up and two waiting, and room for one more.
  static constexpr std::size_t waitingFlashCapacity = 3;
  struct Pictures {
    // The picture that comes back when the flashes end.
    GraphicsScreen steady;
    // Flashes that came while another was up, oldest first from waitingFirst_.
    std::array<GraphicsScreen, waitingFlashCapacity> waiting;
    // The picture shown last, which watches the picture it was shown from.
    ShownPicture shown;
  };

  Host& host_;
  GraphicsScreen screen_;
  Keyboard keyboard_;
  Random random_;
  bool pictureHeld_ = false;
  // Kept apart from the platform object, which a host may hold on its stack.
  std::unique_ptr<Pictures> pictures_ = std::make_unique<Pictures>();
  bool steadyKept_ = false;
  bool flashUp_ = false;
  std::int64_t flashEndsUs_ = 0;
  std::size_t waitingFirst_ = 0;
  std::size_t waitingCount_ = 0;
  std::int64_t toneEndUs_ = 0;
  std::int64_t frameStartUs_ = 0;
  MachineRules rules_ = MachineRules::current;
  KeyWait keyWait_ = KeyWait::none;
  bool betweenPoints_ = false;

  // The schedule: program time, and the wait now running.
  std::int64_t scheduleUs_ = 0;
  TimeOfDay startTime_;
  bool inWait_ = false;
  std::int64_t waitFromUs_ = 0;
  std::int64_t waitToUs_ = 0;
  // A key poll's idle wait may run past its end; its first key fixes the end.
  bool waitOpenEnded_ = false;
  bool waitKeyed_ = false;
  std::int64_t lastEntryUs_ = 0;
  std::vector<std::string> heldKeys_;
  bool keysBetweenWaitsAtOnce_ = false;
  std::optional<ProgramEnd> hostEnd_;
  std::string imagePathRead_;
  TimelineWatcher* watcher_ = nullptr;
};

}  // namespace qx
