// The window host with real SDL events on SDL's off-screen video driver: keystrokes from key and
// text events, the Pause key, the close button, the window's own keys, and game controllers
// (SDL's virtual controllers) plugged in and out while the program runs, and an online guest's.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hosts/sdl/end_signals.h"
#include "hosts/sdl/screenshot.h"
#include "hosts/sdl/sdl_host.h"
#include "online/session.h"
#include "online/transport.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "platform/services/shown_colours.h"
#include "platform/text_grid.h"

// Under the sanitizers: the libraries SDL loads and unloads (X, OpenGL, sound)
// leave allocations behind that LeakSanitizer cannot even name.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace qx::sdl {
namespace {

void pushKey(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 mod = KMOD_NONE, const char* text = nullptr) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = keycode;
  event.key.keysym.mod = mod;
  SDL_PushEvent(&event);
  if (text != nullptr) {
    SDL_Event input{};
    input.type = SDL_TEXTINPUT;
    std::strncpy(input.text.text, text, sizeof input.text.text - 1);
    SDL_PushEvent(&input);
  }
}

class SdlHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The off-screen window never has the keyboard focus, without which SDL
    // leaves controllers' events out.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    // A home without a pictures folder: F12 makes it.
    static char home[] = "/tmp/quorvix-host-home-XXXXXX";
    if (mkdtemp(home) != nullptr) setenv("HOME", home, 1);
    unsetenv("XDG_CONFIG_HOME");
  }

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(host->open(error)) << error;
    platform = std::make_unique<Platform>(*host);
    // These tests read the keys the host makes at once; the platform's rule that
    // holds a key given between waits for the next wait is not theirs.
    platform->enterKeysBetweenWaits(true);
  }

  void TearDown() override {
    platform.reset();
    host->close();
  }

  // Everything the game would poll now.
  std::vector<std::string> keys() {
    host->pumpInput();
    std::vector<std::string> all;
    for (std::string key = platform->pollKey(); !key.empty(); key = platform->pollKey()) all.push_back(key);
    return all;
  }

  void waitMs(int ms) { host->waitUntilUs(host->nowUs() + ms * 1000); }

  std::unique_ptr<SdlHost> host = std::make_unique<SdlHost>();
  std::unique_ptr<Platform> platform;
};

TEST_F(SdlHostTest, KeyAndTextEventsBecomeKeyStrings) {
  pushKey(SDL_SCANCODE_A, SDLK_a, KMOD_NONE, "a");
  pushKey(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, "A");
  pushKey(SDL_SCANCODE_COMMA, SDLK_COMMA, KMOD_NONE, ",");
  pushKey(SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, " ");
  pushKey(SDL_SCANCODE_RETURN, SDLK_RETURN);
  pushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  pushKey(SDL_SCANCODE_UP, SDLK_UP);
  pushKey(SDL_SCANCODE_KP_4, SDLK_KP_4);
  pushKey(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
  EXPECT_EQ(keys(), (std::vector<std::string>{"a", "A", ",", " ", "\r", "\x1b", scanKey(72), scanKey(75)}));
}

TEST_F(SdlHostTest, CtrlWithALetterGivesItsCodeOnlyOnce) {
  // Some systems also send the letter as text: it does not reach the game.
  pushKey(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, "c");
  pushKey(SDL_SCANCODE_D, SDLK_d, KMOD_NONE, "d");
  EXPECT_EQ(keys(), (std::vector<std::string>{"\x03", "d"}));
}

void pushKeyEvent(Uint32 type, SDL_Scancode scancode, SDL_Keycode keycode, bool repeat = false,
                  const char* text = nullptr) {
  SDL_Event event{};
  event.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = keycode;
  SDL_PushEvent(&event);
  if (text != nullptr) {
    SDL_Event input{};
    input.type = SDL_TEXTINPUT;
    std::strcpy(input.text.text, text);
    SDL_PushEvent(&input);
  }
}

TEST_F(SdlHostTest, HeldKeysRepeatByTheHeldKeyRuleNotTheDesktops) {
  // The desktop's own repeats, with their text, give nothing.
  pushKeyEvent(SDL_KEYDOWN, SDL_SCANCODE_D, SDLK_d, false, "d");
  pushKeyEvent(SDL_KEYDOWN, SDL_SCANCODE_D, SDLK_d, true, "d");
  pushKeyEvent(SDL_KEYDOWN, SDL_SCANCODE_D, SDLK_d, true, "d");
  EXPECT_EQ(keys(), std::vector<std::string>{"d"});
  // Held: the first repeat after half a second, then 10.9 a second.
  waitMs(400);
  EXPECT_TRUE(keys().empty());
  waitMs(300);  // 0.7 s: repeats at 0.5 s and 0.59 s and perhaps 0.68 s
  const std::size_t repeated = keys().size();
  EXPECT_GE(repeated, 2u);
  EXPECT_LE(repeated, 3u);
  // A key without a character repeats as well; only the one pressed last does.
  pushKeyEvent(SDL_KEYDOWN, SDL_SCANCODE_UP, SDLK_UP);
  EXPECT_EQ(keys(), std::vector<std::string>{scanKey(keys::upScan)});
  waitMs(550);
  EXPECT_EQ(keys(), std::vector<std::string>{scanKey(keys::upScan)});
  pushKeyEvent(SDL_KEYUP, SDL_SCANCODE_UP, SDLK_UP);
  pushKeyEvent(SDL_KEYUP, SDL_SCANCODE_D, SDLK_d);
  keys();
  waitMs(300);
  EXPECT_TRUE(keys().empty());
}

TEST_F(SdlHostTest, PauseSuspendsUntilTheNextKeystrokeWhichIsDropped) {
  pushKey(SDL_SCANCODE_PAUSE, SDLK_PAUSE);
  const auto started = std::chrono::steady_clock::now();
  std::thread later([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pushKey(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);  // no keystroke: the pause goes on
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pushKey(SDL_SCANCODE_X, SDLK_x, KMOD_NONE, "x");
  });
  host->pumpInput();  // suspended here
  const auto suspended = std::chrono::steady_clock::now() - started;
  later.join();
  EXPECT_GE(suspended, std::chrono::milliseconds(380));
  EXPECT_TRUE(keys().empty());  // the x ended the pause and was dropped, its text too
  pushKey(SDL_SCANCODE_Y, SDLK_y, KMOD_NONE, "y");
  EXPECT_EQ(keys(), std::vector<std::string>{"y"});
}

TEST_F(SdlHostTest, PauseAlsoHoldsAWait) {
  pushKey(SDL_SCANCODE_PAUSE, SDLK_PAUSE);
  std::thread later([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pushKey(SDL_SCANCODE_UP, SDLK_UP);
  });
  const std::int64_t start = host->nowUs();
  const auto realStart = std::chrono::steady_clock::now();
  host->waitUntilUs(start + 50'000);
  later.join();
  EXPECT_GE(std::chrono::steady_clock::now() - realStart, std::chrono::milliseconds(290));
  // Program time stood still meanwhile: the wait took its own 50 ms of it.
  EXPECT_LT(host->nowUs() - start, 150'000);
  EXPECT_TRUE(keys().empty());
}

void pushWindowEvent(Uint8 kind) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = kind;
  SDL_PushEvent(&event);
}

// Online, a window away pauses both sides; the friend is told, and the focus back ends the pause by itself.
TEST_F(SdlHostTest, OnlineAWindowAwayPausesBothSidesUntilItsFocusIsBack) {
  platform.reset();
  host->close();
  Settings settings;
  settings.pauseWhenInactive = true;
  host = std::make_unique<SdlHost>(settings);
  std::string error;
  ASSERT_TRUE(host->open(error)) << error;
  platform = std::make_unique<Platform>(*host);
  auto [toGuest, toHost] = online::memoryPair();
  online::Session peer(*toGuest, {online::Role::host, "build", {1, 2, 3}, online::steadyClockUs});
  online::Session guest(*toHost, {online::Role::guest, "build", {1, 2, 3}, online::steadyClockUs});
  for (int i = 0; i < 3; ++i) {
    guest.poll();
    peer.poll();
  }
  ASSERT_EQ(guest.state(), online::State::playing);
  host->setSession(&guest);
  // The friend's side, on a thread of its own: once told of the pause, this window has its focus back.
  bool toldPaused = false;
  bool toldGoingOn = false;
  std::thread friendSide([&] {
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         std::chrono::steady_clock::now() < end && !toldGoingOn;) {
      peer.poll();
      if (peer.peerPaused() && !toldPaused) {
        toldPaused = true;
        pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
      }
      toldGoingOn = toldPaused && !peer.peerPaused();
      std::this_thread::yield();
    }
    // A pause that did not end by itself ends by a key, so that the wait returns and the test says so.
    if (!toldGoingOn) pushKey(SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, " ");
  });
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  const std::int64_t start = host->nowUs();
  host->waitUntilUs(start + 400'000);
  friendSide.join();
  EXPECT_TRUE(toldPaused);
  EXPECT_TRUE(toldGoingOn);
  EXPECT_FALSE(host->paused());
  host->setSession(nullptr);
}

TEST_F(SdlHostTest, F1AndF8EndAPauseAndAct) {
  int f1 = 0;
  int f8 = 0;
  platform->armEventKey(EventKey::f1, [&f1] { ++f1; });
  platform->armEventKey(EventKey::f8, [&f8] { ++f8; });
  for (const auto& key : {std::pair{SDL_SCANCODE_F1, SDLK_F1}, std::pair{SDL_SCANCODE_F8, SDLK_F8}}) {
    pushKey(SDL_SCANCODE_PAUSE, SDLK_PAUSE);
    std::thread later([key] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      pushKey(key.first, key.second);
    });
    const std::int64_t start = host->nowUs();
    const auto realStart = std::chrono::steady_clock::now();
    platform->checkPoint();  // held in the pause; the key that ends it acts here
    later.join();
    EXPECT_GE(std::chrono::steady_clock::now() - realStart, std::chrono::milliseconds(140));
    EXPECT_LT(host->nowUs() - start, 50'000);  // program time stood still
    EXPECT_FALSE(host->paused());
  }
  EXPECT_EQ(f1, 1);
  EXPECT_EQ(f8, 1);
}

// The window's own end ends the program from inside any wait, within a tenth of a second.
TEST_F(SdlHostTest, TheCloseButtonAndEndSignalsEndEveryWait) {
  struct Case {
    const char* what;
    std::function<void()> ask;
    int status;
    bool paused;
  };
  const Case cases[] = {
      {"close button",
       [] {
         SDL_Event quit{};
         quit.type = SDL_QUIT;
         SDL_PushEvent(&quit);
       },
       0, false},
      {"SIGTERM", [] { std::raise(SIGTERM); }, 128 + SIGTERM, false},
      {"SIGINT while paused", [] { std::raise(SIGINT); }, 128 + SIGINT, true},
      {"SIGHUP", [] { std::raise(SIGHUP); }, 128 + SIGHUP, false},
  };
  for (const Case& c : cases) {
    clearEndSignal();
    if (c.paused) pushKey(SDL_SCANCODE_PAUSE, SDLK_PAUSE);
    std::thread later([&c] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      c.ask();
    });
    const auto started = std::chrono::steady_clock::now();
    int status = -1;
    try {
      host->waitUntilUs(host->nowUs() + 2'000'000);  // as the pause after a miss
    } catch (const ProgramEnd& end) {
      status = end.status;
    }
    const auto took = std::chrono::steady_clock::now() - started;
    later.join();
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_LT(took, std::chrono::milliseconds(200)) << c.what;
    // A fresh host for the next case: this one has ended.
    TearDown();
    host = std::make_unique<SdlHost>();
    SetUp();
  }
  clearEndSignal();
}

TEST_F(SdlHostTest, WindowKeysNeverReachTheGameAndF12WritesThePicture) {
  char directory[] = "/tmp/quorvix-host-test-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(directory), 0);  // no pictures folder in the test's home: made, not the working directory
  platform->printAt(1, 1, "Hello", true);
  platform->showPicture();
  waitMs(100);  // shown by now
  pushKey(SDL_SCANCODE_F12, SDLK_F12);
  pushKey(SDL_SCANCODE_F12, SDLK_F12);
  pushKey(SDL_SCANCODE_F11, SDLK_F11);
  pushKey(SDL_SCANCODE_F11, SDLK_F11);
  pushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
  pushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
  pushKey(SDL_SCANCODE_F9, SDLK_F9);
  EXPECT_TRUE(keys().empty());
  EXPECT_FALSE(host->soundOn());
  waitMs(500);  // the pictures are saved beside the game
  const std::string pictures = std::string(std::getenv("HOME")) + "/Pictures";
  const std::string first = pictures + "/quorvix-1.png";
  const std::string second = pictures + "/quorvix-2.png";
  struct stat info {};
  EXPECT_EQ(stat(first.c_str(), &info), 0);
  EXPECT_GT(info.st_size, 100);
  EXPECT_EQ(stat(second.c_str(), &info), 0);
  EXPECT_NE(stat((pictures + "/quorvix-3.png").c_str(), &info), 0);
  EXPECT_NE(stat("quorvix-1.png", &info), 0);
  // The window's title says where the last one went, naming the folder.
  EXPECT_NE(std::string(SDL_GetWindowTitle(SDL_GetWindowFromID(1))).find("picture saved as " + pictures + "/quorvix-"),
            std::string::npos)
      << SDL_GetWindowTitle(SDL_GetWindowFromID(1));
  std::remove(first.c_str());
  std::remove(second.c_str());
  ASSERT_EQ(chdir(previous), 0);
  rmdir(directory);
}

// Soft flashes: the window shows a wall flash at half contrast and the next
// one within a third of a second not at all, while F12's picture of it is
// the game's.
class SoftFlashTest : public SdlHostTest {
 protected:
  SoftFlashTest() {
    Settings settings;
    settings.softFlashes = SoftFlashesChoice::on;
    settings.palette = ShownPalette::distinct;
    host = std::make_unique<SdlHost>(settings);
  }
};

TEST_F(SoftFlashTest, AFlashIsShownHalfWayAndF12SavesTheGamesPicture) {
  platform->drawLine(10, 10, 100, 10, 1);
  platform->showPicture();
  platform->drawLine(0, 20, 319, 20, 3);  // the lit line
  platform->showFlash();
  const Pixels& shown = host->windowPicture();
  EXPECT_EQ(shown[20 * screenWidth + 5], halfWay(0, 3));
  EXPECT_EQ(shown[10 * screenWidth + 50], 1);
  EXPECT_EQ(screenshotPng(shown, ScreenshotAspect::original),
            screenshotPng(platform->screen().pixels(), ScreenshotAspect::original));
  platform->pause(100);  // the flash is over, the screen shown again
  EXPECT_EQ(host->windowPicture()[20 * screenWidth + 5], 3);
  platform->drawLine(0, 30, 319, 30, 3);
  platform->showFlash();
  EXPECT_EQ(host->windowPicture()[30 * screenWidth + 5], 0) << "a second flash within a third of a second";
}

// An error stop keeps its message in the window until a key; a line that the
// platform did not write on the screen (an internal error) is written there.
TEST_F(SdlHostTest, AnErrorStopShowsItsLineOnceUntilAKey) {
  const std::string stop = "Bad file mode in line 11012";
  const std::string internal = "quorvix: internal error: out of memory";
  for (const bool written : {true, false}) {
    const std::string& line = written ? stop : internal;
    platform->clearScreen();
    if (written) platform->print(line, true);
    platform->showPicture();
    std::thread later([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      pushKey(SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, " ");
    });
    const auto started = std::chrono::steady_clock::now();
    host->programEnds(1, line);
    later.join();
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(190));
    std::string grid;
    for (const char c : textGridUtf8(platform->screen().pixels())) {
      if (c != '\n') grid += c;
    }
    const std::size_t at = grid.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    EXPECT_EQ(grid.find(line, at + 1), std::string::npos) << line << " is on the screen twice";
  }
}

TEST_F(SdlHostTest, ThePointerHidesInFullScreenAndShowsWhenMovedInAWindow) {
  const auto moveMouse = [] {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = 1;
    motion.motion.x = 10;
    SDL_PushEvent(&motion);
  };
  pushKey(SDL_SCANCODE_F11, SDLK_F11);
  keys();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  moveMouse();
  keys();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  pushKey(SDL_SCANCODE_F11, SDLK_F11);
  moveMouse();
  keys();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(SdlHostTest, WaitsFollowTheRealClockAndNeverEndEarly) {
  const std::int64_t start = host->nowUs();
  const auto wall = std::chrono::steady_clock::now();
  for (int i = 1; i <= 10; ++i) {
    host->waitUntilUs(start + i * 20'000);
    EXPECT_GE(host->nowUs(), start + i * 20'000);
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - wall);
  EXPECT_GE(elapsed.count(), 200'000);
  EXPECT_LT(elapsed.count(), 400'000);  // generous: tests run in parallel
  // A wait for a time already past returns at once: the game just goes on.
  const auto before = std::chrono::steady_clock::now();
  host->waitUntilUs(start);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(5));
}

// ---- Controllers --------------------------------------------------------------

int attachController() {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "Quorvix test controller";
  return SDL_JoystickAttachVirtualEx(&desc);
}

class ControllerTest : public SdlHostTest {
 protected:
  // The virtual device's joystick, once the host has opened it.
  SDL_Joystick* joystick(int deviceIndex) {
    takeIn();
    keys();
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    return SDL_JoystickFromInstanceID(id);
  }
  // The virtual device is read when events are taken in, so each change is
  // followed by that, once the host asks the window system again (it asks at
  // most every 2 ms while the game computes; a real device's events queue up).
  void setButton(SDL_Joystick* stick, SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(stick, button, down ? 1 : 0);
    takeIn();
  }
  void setAxis(SDL_Joystick* stick, SDL_GameControllerAxis axis, Sint16 value) {
    SDL_JoystickSetVirtualAxis(stick, axis, value);
    takeIn();
  }
  void takeIn() {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    host->pumpInput();
  }
};

TEST_F(ControllerTest, DpadStickAndBackOfTheFirstTwoControllers) {
  const int first = attachController();
  ASSERT_GE(first, 0) << SDL_GetError();
  SDL_Joystick* one = joystick(first);
  ASSERT_NE(one, nullptr) << "the host did not open the controller";

  // Outside play a controller's directions type nothing.
  setButton(one, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  setButton(one, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
  EXPECT_TRUE(keys().empty());
  host->keyWaitChanged(KeyWait::twoPlayersFirst);
  setButton(one, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  EXPECT_EQ(keys(), std::vector<std::string>{"a"});
  setButton(one, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
  setButton(one, SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  setButton(one, SDL_CONTROLLER_BUTTON_DPAD_UP, false);
  setButton(one, SDL_CONTROLLER_BUTTON_BACK, true);
  setButton(one, SDL_CONTROLLER_BUTTON_BACK, false);
  EXPECT_EQ(keys(), (std::vector<std::string>{"w", "\x1b"}));
  setAxis(one, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  EXPECT_EQ(keys(), std::vector<std::string>{"d"});
  setAxis(one, SDL_CONTROLLER_AXIS_LEFTX, 0);
  setAxis(one, SDL_CONTROLLER_AXIS_LEFTY, 32767);
  setAxis(one, SDL_CONTROLLER_AXIS_LEFTY, 0);
  EXPECT_EQ(keys(), std::vector<std::string>{"x"});

  const int second = attachController();
  ASSERT_GE(second, 0) << SDL_GetError();
  SDL_Joystick* two = joystick(second);
  ASSERT_NE(two, nullptr);
  // In player 1's turn player 2's controller does not feed the game.
  setButton(two, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  setButton(two, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
  EXPECT_TRUE(keys().empty());
  host->keyWaitChanged(KeyWait::twoPlayersSecond);
  setButton(two, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  setButton(two, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
  setButton(two, SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
  setButton(two, SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
  EXPECT_EQ(keys(), (std::vector<std::string>{"l", ","}));

  // A third waits; when the first is removed it steers player 1.
  const int third = attachController();
  ASSERT_GE(third, 0);
  keys();
  SDL_JoystickDetachVirtual(first);
  SDL_Joystick* three = joystick(SDL_NumJoysticks() - 1);
  ASSERT_NE(three, nullptr) << "the waiting controller was not taken in";
  host->keyWaitChanged(KeyWait::twoPlayersFirst);
  setButton(three, SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  setButton(three, SDL_CONTROLLER_BUTTON_DPAD_UP, false);
  EXPECT_EQ(keys(), std::vector<std::string>{"w"});
}

TEST_F(ControllerTest, AControllerAloneChoosesTheSpeedPausesAndEndsTheGame) {
  const int first = attachController();
  ASSERT_GE(first, 0) << SDL_GetError();
  SDL_Joystick* one = joystick(first);
  ASSERT_NE(one, nullptr);
  const auto press = [&](SDL_GameControllerButton button) {
    setButton(one, button, true);
    setButton(one, button, false);
  };
  const std::string backspace{keys::backspace};
  host->keyWaitChanged(KeyWait::menuLetter);
  press(SDL_CONTROLLER_BUTTON_A);
  host->keyWaitChanged(KeyWait::playerCount);
  press(SDL_CONTROLLER_BUTTON_B);
  EXPECT_EQ(keys(), (std::vector<std::string>{"b", "2"}));
  // The speed: the d-pad and the shoulders step the digit, A enters it.
  host->keyWaitChanged(KeyWait::gameSpeed);
  press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  press(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  press(SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(keys(), (std::vector<std::string>{"9", backspace, "8", backspace, "7", "\r"}));
  // In play Start pauses (the key after it ends the pause and is dropped),
  // and Start ends the pause too; Back goes to the menu, where it is F8.
  host->keyWaitChanged(KeyWait::twoPlayersFirst);
  const auto queueStart = [&] {
    SDL_Event event{};
    event.type = SDL_CONTROLLERBUTTONDOWN;
    event.cbutton.which = SDL_JoystickInstanceID(one);
    event.cbutton.button = SDL_CONTROLLER_BUTTON_START;
    event.cbutton.state = SDL_PRESSED;
    SDL_PushEvent(&event);
  };
  queueStart();
  pushKey(SDL_SCANCODE_X, SDLK_x, KMOD_NONE, "x");
  EXPECT_TRUE(keys().empty());
  queueStart();
  queueStart();
  pushKey(SDL_SCANCODE_Y, SDLK_y, KMOD_NONE, "y");
  EXPECT_EQ(keys(), std::vector<std::string>{"y"});
  EXPECT_FALSE(host->paused());
  press(SDL_CONTROLLER_BUTTON_BACK);
  host->keyWaitChanged(KeyWait::menuLetter);
  press(SDL_CONTROLLER_BUTTON_BACK);
  EXPECT_EQ(keys(), (std::vector<std::string>{"\x1b", scanKey(keys::f8Scan)}));
}

TEST_F(ControllerTest, ADirectionHeldAcrossAPromptIsLetGoUntilPressedAgain) {
  const int first = attachController();
  ASSERT_GE(first, 0) << SDL_GetError();
  SDL_Joystick* one = joystick(first);
  ASSERT_NE(one, nullptr);
  host->keyWaitChanged(KeyWait::twoPlayersFirst);
  setButton(one, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  EXPECT_EQ(keys(), std::vector<std::string>{"a"});
  // The winner's prompt, or F1's speed, comes and goes with it held: play
  // takes it only from its next press.
  for (const KeyWait prompt : {KeyWait::anyKey, KeyWait::gameSpeed}) {
    host->keyWaitChanged(prompt);
    host->keyWaitChanged(KeyWait::twoPlayersFirst);
    EXPECT_TRUE(keys().empty());
  }
  setButton(one, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
  setButton(one, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  EXPECT_EQ(keys(), std::vector<std::string>{"a"});
}

TEST_F(ControllerTest, OnlineTheGuestsFirstControllerSteersPlayer2InPlayer2sTurn) {
  auto [toGuest, toHost] = online::memoryPair();
  std::int64_t realUs = 0;
  const auto clock = [&realUs] { return realUs += 1000; };
  online::Session peer(*toGuest, {online::Role::host, "build", {1, 2, 3}, clock});
  online::Session guest(*toHost, {online::Role::guest, "build", {1, 2, 3}, clock});
  for (int i = 0; i < 3; ++i) {
    guest.poll();
    peer.poll();
  }
  ASSERT_EQ(guest.state(), online::State::playing);
  host->setSession(&guest);
  const int first = attachController();
  ASSERT_GE(first, 0) << SDL_GetError();
  SDL_Joystick* one = joystick(first);
  ASSERT_NE(one, nullptr);
  // The window's keys reach the other side, which enters them once this side has said how far it has sent.
  // The other side's program has come as far (it holds nothing of this side's stamped far ahead of it).
  const auto arrived = [&](std::int64_t sentUpToUs) {
    guest.reached(sentUpToUs, true);
    peer.reached(sentUpToUs, false);
    peer.poll();
    std::vector<std::string> keys;
    while (const std::optional<online::SessionKey> key = peer.nextKey(sentUpToUs * 2)) keys.push_back(key->key);
    return keys;
  };
  host->keyWaitChanged(KeyWait::twoPlayersFirst);
  setButton(one, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  setButton(one, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
  EXPECT_TRUE(arrived(10'000'000).empty()) << "in player 1's turn";
  host->keyWaitChanged(KeyWait::twoPlayersSecond);
  setButton(one, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  setButton(one, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
  EXPECT_EQ(arrived(20'000'000), std::vector<std::string>{"j"});
  host->setSession(nullptr);
}

TEST_F(ControllerTest, AHeldDirectionRepeatsByTheHeldKeyRule) {
  const int device = attachController();
  ASSERT_GE(device, 0) << SDL_GetError();
  SDL_Joystick* pad = joystick(device);
  ASSERT_NE(pad, nullptr);
  host->keyWaitChanged(KeyWait::onePlayer);
  setButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  host->pumpInput();
  waitMs(400);
  EXPECT_EQ(keys().size(), 1u);  // the press, no repeat yet
  waitMs(300);                   // 0.7 s held: repeats at 0.5 s, 0.59 s and perhaps 0.68 s
  const auto repeated = keys().size();
  EXPECT_GE(repeated, 2u);
  EXPECT_LE(repeated, 3u);
  setButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
  keys();
  waitMs(200);
  EXPECT_TRUE(keys().empty());
}

}  // namespace
}  // namespace qx::sdl
