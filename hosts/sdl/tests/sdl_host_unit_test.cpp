// Unit tests of the window host's pure parts: the key table, the controllers' keys, the layout.
#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

#include "hosts/sdl/away_rule.h"
#include "hosts/sdl/keymap.h"
#include "hosts/sdl/layout.h"
#include "hosts/sdl/notice_layout.h"
#include "hosts/sdl/picture_scaler.h"
#include "hosts/sdl/pointer_rule.h"
#include "platform/keyboard.h"
#include "platform/palette.h"

namespace qx::sdl {
namespace {

std::string key(SDL_Scancode scancode, SDL_Keycode keycode = SDLK_UNKNOWN, std::uint16_t mod = KMOD_NONE) {
  const KeyDown down = mapKeyDown(keycode, scancode, mod);
  return down.action == KeyAction::key ? down.key : std::string("<none>");
}

std::string scan(int code) { return scanKey(code); }

TEST(KeyMap, KeysWithoutACharacterGiveTheReferenceScanCodes) {
  EXPECT_EQ(key(SDL_SCANCODE_UP, SDLK_UP), scan(72));
  EXPECT_EQ(key(SDL_SCANCODE_LEFT, SDLK_LEFT), scan(75));
  EXPECT_EQ(key(SDL_SCANCODE_RIGHT, SDLK_RIGHT), scan(77));
  EXPECT_EQ(key(SDL_SCANCODE_DOWN, SDLK_DOWN), scan(80));
  EXPECT_EQ(key(SDL_SCANCODE_HOME, SDLK_HOME), scan(71));
  EXPECT_EQ(key(SDL_SCANCODE_END, SDLK_END), scan(79));
  EXPECT_EQ(key(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP), scan(73));
  EXPECT_EQ(key(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN), scan(81));
  EXPECT_EQ(key(SDL_SCANCODE_INSERT, SDLK_INSERT), scan(82));
  EXPECT_EQ(key(SDL_SCANCODE_DELETE, SDLK_DELETE), scan(83));
  EXPECT_EQ(key(SDL_SCANCODE_F1, SDLK_F1), scan(59));
  EXPECT_EQ(key(SDL_SCANCODE_F2, SDLK_F2), scan(60));
  EXPECT_EQ(key(SDL_SCANCODE_F7, SDLK_F7), scan(65));
  EXPECT_EQ(key(SDL_SCANCODE_F8, SDLK_F8), scan(66));
  EXPECT_EQ(key(SDL_SCANCODE_F10, SDLK_F10), scan(68));
  // F9 is the window's: the sound on and off.
  EXPECT_EQ(mapKeyDown(SDLK_F9, SDL_SCANCODE_F9, KMOD_NONE).action, KeyAction::toggleSound);
  // Modifiers do not change them.
  EXPECT_EQ(key(SDL_SCANCODE_UP, SDLK_UP, KMOD_LSHIFT), scan(72));
  EXPECT_EQ(key(SDL_SCANCODE_F8, SDLK_F8, KMOD_LCTRL), scan(66));
}

TEST(KeyMap, TheKeypadsArrowsAreTheSameWithNumLockOff) {
  EXPECT_EQ(key(SDL_SCANCODE_KP_8, SDLK_KP_8), scan(72));
  EXPECT_EQ(key(SDL_SCANCODE_KP_4, SDLK_KP_4), scan(75));
  EXPECT_EQ(key(SDL_SCANCODE_KP_6, SDLK_KP_6), scan(77));
  EXPECT_EQ(key(SDL_SCANCODE_KP_2, SDLK_KP_2), scan(80));
  EXPECT_EQ(key(SDL_SCANCODE_KP_7, SDLK_KP_7), scan(71));
  EXPECT_EQ(key(SDL_SCANCODE_KP_1, SDLK_KP_1), scan(79));
  EXPECT_EQ(key(SDL_SCANCODE_KP_9, SDLK_KP_9), scan(73));
  EXPECT_EQ(key(SDL_SCANCODE_KP_3, SDLK_KP_3), scan(81));
  EXPECT_EQ(key(SDL_SCANCODE_KP_0, SDLK_KP_0), scan(82));
  EXPECT_EQ(key(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD), scan(83));
  // With Num Lock on the digits come as text.
  const KeyDown digit = mapKeyDown(SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM);
  EXPECT_EQ(digit.action, KeyAction::none);
  EXPECT_TRUE(digit.textAllowed);
}

TEST(KeyMap, ControlCodes) {
  EXPECT_EQ(key(SDL_SCANCODE_RETURN, SDLK_RETURN), "\r");
  EXPECT_EQ(key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), "\r");
  EXPECT_EQ(key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), "\b");
  EXPECT_EQ(key(SDL_SCANCODE_TAB, SDLK_TAB), "\t");
  EXPECT_EQ(key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), "\x1b");
  EXPECT_EQ(key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NUM | KMOD_CAPS), "\r");
}

TEST(KeyMap, CtrlWithALetterGivesCodes1To26AndNoText) {
  const KeyDown a = mapKeyDown(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL);
  EXPECT_EQ(a.action, KeyAction::key);
  EXPECT_EQ(a.key, std::string(1, '\x01'));
  EXPECT_FALSE(a.textAllowed);
  EXPECT_EQ(key(SDL_SCANCODE_Z, SDLK_z, KMOD_RCTRL), std::string(1, '\x1a'));
  EXPECT_EQ(key(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL | KMOD_LSHIFT), std::string(1, '\x03'));
  // The layout decides the letter: an AZERTY "a" sits where QWERTY has "q".
  EXPECT_EQ(key(SDL_SCANCODE_Q, SDLK_a, KMOD_LCTRL), std::string(1, '\x01'));
  // AltGr reported as Ctrl+Alt types its character instead.
  EXPECT_EQ(mapKeyDown(SDLK_q, SDL_SCANCODE_Q, KMOD_LCTRL | KMOD_RALT).action, KeyAction::none);
}

TEST(KeyMap, CharacterKeysLeaveTheirCharacterToTextInput) {
  const KeyDown a = mapKeyDown(SDLK_a, SDL_SCANCODE_A, KMOD_NONE);
  EXPECT_EQ(a.action, KeyAction::none);
  EXPECT_TRUE(a.textAllowed);
  const KeyDown space = mapKeyDown(SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE);
  EXPECT_EQ(space.action, KeyAction::none);
  EXPECT_TRUE(space.textAllowed);
}

TEST(KeyMap, WindowKeysNeverReachTheGame) {
  EXPECT_EQ(mapKeyDown(SDLK_F11, SDL_SCANCODE_F11, KMOD_NONE).action, KeyAction::toggleFullScreen);
  EXPECT_EQ(mapKeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT).action, KeyAction::toggleFullScreen);
  EXPECT_EQ(mapKeyDown(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_RALT).action, KeyAction::toggleFullScreen);
  EXPECT_EQ(mapKeyDown(SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE).action, KeyAction::screenshot);
  EXPECT_EQ(mapKeyDown(SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_NONE).action, KeyAction::pause);
  EXPECT_FALSE(mapKeyDown(SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE).textAllowed);
}

TEST(KeyMap, ModifierKeysMakeNoKeystroke) {
  for (const SDL_Scancode scancode : {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RCTRL, SDL_SCANCODE_LALT, SDL_SCANCODE_CAPSLOCK,
                                      SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_LGUI}) {
    const KeyDown down = mapKeyDown(SDLK_UNKNOWN, scancode, KMOD_NONE);
    EXPECT_TRUE(down.modifierOnly);
    EXPECT_EQ(down.action, KeyAction::none);
  }
}

TEST(KeyMap, TextInputBecomesTheAdaptersCodes) {
  EXPECT_EQ(mapTextInput("a"), std::vector<std::string>{"a"});
  EXPECT_EQ(mapTextInput("I"), std::vector<std::string>{"I"});
  EXPECT_EQ(mapTextInput(","), std::vector<std::string>{","});
  EXPECT_EQ(mapTextInput(" "), std::vector<std::string>{" "});
  EXPECT_EQ(mapTextInput("ab"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(mapTextInput("\xC3\xA9"), std::vector<std::string>{std::string(1, '\x82')});  // é is 130
  EXPECT_EQ(mapTextInput("\xC3\xBC"), std::vector<std::string>{std::string(1, '\x81')});  // ü is 129
  EXPECT_TRUE(mapTextInput("\xE2\x82\xAC").empty());                                      // no euro sign
  EXPECT_TRUE(mapTextInput("\x7F").empty());
  EXPECT_EQ(unicodeToCp437(U'\u2592'), 177);
}

TEST(Layout, FourToThreeCentredWithBars) {
  const Box standard = pictureBox(960, 720);
  EXPECT_EQ(standard.x, 0);
  EXPECT_EQ(standard.y, 0);
  EXPECT_EQ(standard.w, 960);
  EXPECT_EQ(standard.h, 720);
  const Box wide = pictureBox(1920, 1080);
  EXPECT_EQ(wide.w, 1440);
  EXPECT_EQ(wide.h, 1080);
  EXPECT_EQ(wide.x, 240);
  EXPECT_EQ(wide.y, 0);
  const Box tall = pictureBox(800, 1000);
  EXPECT_EQ(tall.w, 800);
  EXPECT_EQ(tall.h, 600);
  EXPECT_EQ(tall.y, 200);
  const Factors factors = wholeFactors(standard, 320, 200);
  EXPECT_EQ(factors.x, 3);
  EXPECT_EQ(factors.y, 3);
  const Factors small = wholeFactors(pictureBox(200, 150), 320, 200);
  EXPECT_EQ(small.x, 1);
  EXPECT_EQ(small.y, 1);
}

TEST(Layout, IntegerScalingKeepsOneShape) {
  struct Case {
    int width, height, x, y;
  };
  const Case cases[] = {
      {960, 720, 3, 3},     // no 4:3 pair fits: equal factors, 960 x 600
      {1000, 700, 3, 3},    // not 2 x 3 (640 x 600, nearly square)
      {1280, 1024, 4, 5},   // 1280 x 1000, 4 % off 4:3 (not 1280 x 800)
      {1600, 1200, 5, 6},   // 1600 x 1200, 4:3 itself
      {1920, 1080, 4, 5},   // the height allows 5: 1280 x 1000
      {2560, 1440, 6, 7},   // 1920 x 1400 (3 % off) rather than 4 x 5's 1280 x 1000
      {3840, 2160, 8, 10},  // 2560 x 2000
      {320, 240, 1, 1},    {200, 150, 1, 1},
  };
  for (const Case& c : cases) {
    const Factors factors = integerFactors(c.width, c.height, 320, 200);
    EXPECT_EQ(factors.x, c.x) << c.width << " x " << c.height;
    EXPECT_EQ(factors.y, c.y) << c.width << " x " << c.height;
  }
}

std::uint32_t colour(int number) {
  const Rgb& c = palette[static_cast<std::size_t>(number)];
  return (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
}

TEST(PictureScaler, SharpWholeFactorsSmoothOnlyTheLastFractionAndRemakeOnlyChangedRows) {
  Pixels pixels{};
  pixels[50 * 320 + 10] = 3;  // one white screen pixel
  // Whole factors that fill the box (integer scaling's 2 x 2): only the four colours, each in place.
  PictureScaler exact;
  exact.setSize(640, 400, {2, 2});
  exact.scale(pixels);
  EXPECT_EQ(exact.changedRows().size(), 400u);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(exact.row(y)[x], colour(x / 2 == 10 && y / 2 == 50 ? 3 : 0)) << x << ", " << y;
    }
  }
  // 960 x 720: 3 x 3 sharp, the rows smoothed from 600 to 720. Across, the pixel is exactly 3 wide.
  PictureScaler smooth;
  smooth.setSize(960, 720, {3, 3});
  smooth.scale(pixels);
  int lit = 0;
  int blended = 0;
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 960; ++x) {
      const std::uint32_t c = smooth.row(y)[x];
      if (c == 0) continue;
      EXPECT_TRUE(x >= 30 && x < 33) << x << ", " << y;
      EXPECT_TRUE(y * 200 / 720 >= 49 && y * 200 / 720 <= 51) << x << ", " << y;
      ++(c == colour(3) ? lit : blended);
    }
  }
  EXPECT_GE(lit, 2 * 3);  // 3.6 rows tall: two whole rows, and blends at the edges
  EXPECT_GT(blended, 0);
  // The pixel moves: only the rows of the two screen rows are made again, nothing else.
  pixels[50 * 320 + 10] = 0;
  pixels[120 * 320 + 200] = 1;
  smooth.scale(pixels);
  ASSERT_FALSE(smooth.changedRows().empty());
  EXPECT_LE(smooth.changedRows().size(), 12u);
  for (const int y : smooth.changedRows()) EXPECT_TRUE(std::abs(y - 181) <= 3 || std::abs(y - 434) <= 3) << y;
  EXPECT_EQ(smooth.row(433)[601], colour(1));
  smooth.scale(pixels);
  EXPECT_TRUE(smooth.changedRows().empty());
}

bool inside(const Box& inner, const Box& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

TEST(Notices, StayInsideThePictureAtEverySizeAndBreakOnlyWhenTheyMust) {
  const std::string path = "picture saved as /home/someone/Pictures/quorvix-12.png";
  const std::string longer = "picture saved as /home/someone/Pictures/games/quorvix/quorvix-1234.png";
  struct Case {
    Box picture;
    NoticePlace place;
    const char* text;
    int lines;
  };
  const Case cases[] = {
      {{0, 0, 960, 720}, NoticePlace::bottom, "Sound off (F9 turns it on)", 1},
      {{0, 0, 960, 720}, NoticePlace::bottom, path.c_str(), 1},  // smaller, on one line
      {{0, 0, 960, 720}, NoticePlace::bottom, longer.c_str(), 2},
      {{0, 0, 320, 240}, NoticePlace::bottom, path.c_str(), 2},  // the smallest window: broken after a slash
      {{160, 12, 1280, 1000}, NoticePlace::middle, "Paused: press a key to go on", 1},
      {{0, 0, 320, 240}, NoticePlace::top, "replay 16x 01:23 (paused)", 1},
  };
  for (const Case& c : cases) {
    const NoticeDrawing drawing = layOutNotice(c.text, c.picture, c.place);
    EXPECT_EQ(drawing.lines, c.lines) << c.text << " on " << c.picture.w;
    EXPECT_TRUE(inside(drawing.band, c.picture)) << c.text << " on " << c.picture.w;
    ASSERT_FALSE(drawing.lit.empty());
    for (const Box& lit : drawing.lit) ASSERT_TRUE(inside(lit, drawing.band)) << c.text << " on " << c.picture.w;
  }
  // A font pixel is a screen pixel of the picture where the line fits: 3 x 3 in 960 x 720.
  const NoticeDrawing sound = layOutNotice("Sound off", {0, 0, 960, 720}, NoticePlace::bottom);
  EXPECT_EQ(sound.lit.front().h, 3);
  // At the foot on a band as wide as the picture, the game's whole bottom
  // text row (25 rows of 28.8 px in 720): none of that line shows beside it.
  EXPECT_EQ(sound.band.x, 0);
  EXPECT_EQ(sound.band.w, 960);
  EXPECT_EQ(sound.band.y, 720 * 24 / 25);
  EXPECT_EQ(sound.band.y + sound.band.h, 720);
  // A notice of two lines takes the rows it reaches into, whole.
  const NoticeDrawing two = layOutNotice(path, {0, 0, 320, 240}, NoticePlace::bottom);
  bool atARowsTop = false;
  for (int row = 0; row < 25; ++row) atARowsTop = atARowsTop || two.band.y == row * 240 / 25;
  EXPECT_TRUE(atARowsTop) << two.band.y;
  EXPECT_EQ(two.band.y + two.band.h, 240);
  const NoticeDrawing paused = layOutNotice("Paused", {160, 12, 1280, 1000}, NoticePlace::middle);
  EXPECT_NEAR(paused.band.y * 2 + paused.band.h, 12 * 2 + 1000, 1);
  // Far too long: four lines, the last one cut with "...".
  EXPECT_EQ(layOutNotice(std::string(400, 'x'), {0, 0, 320, 240}, NoticePlace::bottom).lines, longestNoticeLines);
}

TEST(Pointer, HiddenInFullScreenAndInAWindowOnceStillForTwoSeconds) {
  PointerRule pointer;
  pointer.moved(1'000'000);
  EXPECT_TRUE(pointer.shown(2'999'999));
  EXPECT_EQ(pointer.nextChangeUs(2'000'000), 3'000'000);
  EXPECT_FALSE(pointer.shown(3'000'000));
  EXPECT_EQ(pointer.nextChangeUs(3'000'000), -1);
  pointer.moved(3'500'000);  // a move shows it again
  EXPECT_TRUE(pointer.shown(3'600'000));
  pointer.setFullScreen(true);  // full screen: hidden, moving or not
  EXPECT_FALSE(pointer.shown(3'600'000));
  pointer.moved(3'700'000);
  EXPECT_FALSE(pointer.shown(3'700'000));
  EXPECT_EQ(pointer.nextChangeUs(3'700'000), -1);
  pointer.setFullScreen(false);
  EXPECT_TRUE(pointer.shown(3'800'000));
}

TEST(Away, AloneAPauseUntilAKeyOnlineOnlyWhileAwayAndAMinuteAtMost) {
  using Act = AwayRule::Act;
  constexpr std::int64_t minute = AwayRule::longestOnlineUs;
  for (const bool online : {false, true}) {
    SCOPED_TRACE(online ? "online" : "alone");
    AwayRule rule;
    bool paused = false;
    const auto at = [&](std::int64_t realUs) {
      const Act act = rule.at(realUs, online, paused, true);
      if (act != Act::none) paused = act == Act::pause;
      return act;
    };
    // A focus back within 200 ms (full screen switched) pauses nothing.
    rule.focusLost(1'000'000);
    EXPECT_EQ(at(1'100'000), Act::none);
    rule.focusGained();
    EXPECT_EQ(at(1'300'000), Act::none);
    // Away longer: a pause, which the focus back ends online only.
    rule.focusLost(2'000'000);
    EXPECT_EQ(rule.nextChangeUs(online), 2'200'000);
    EXPECT_EQ(at(2'200'000), Act::pause);
    EXPECT_TRUE(rule.pausing());
    rule.focusGained();
    EXPECT_EQ(at(2'500'000), online ? Act::resume : Act::none);
    // Away for good: online the friend waits a minute at most.
    paused = false;
    rule.minimised(3'000'000);
    EXPECT_EQ(at(3'000'000), Act::pause);
    EXPECT_EQ(rule.nextChangeUs(online), online ? 3'000'000 + minute : -1);
    EXPECT_EQ(at(3'000'000 + minute - 1), Act::none);
    EXPECT_EQ(at(3'000'000 + minute), online ? Act::resume : Act::none);
    // Once that pause has gone, the window still away pauses nothing more.
    EXPECT_EQ(at(3'000'000 + 2 * minute), Act::none);
  }
  // A pause of the Pause key is never the rule's to end, nor is one while pausing when away is off.
  AwayRule rule;
  rule.focusLost(0);
  EXPECT_EQ(rule.at(300'000, true, true, true), Act::none);
  rule.focusGained();
  EXPECT_EQ(rule.at(400'000, true, true, true), Act::none);
  rule.focusLost(500'000);
  EXPECT_EQ(rule.at(800'000, true, false, false), Act::none);
  EXPECT_FALSE(rule.pausing());
}

TEST(Notices, AboveTheFootTheGamesLastRowStaysWhole) {
  for (const Box& picture : {Box{0, 0, 960, 720}, Box{0, 0, 320, 240}, Box{160, 12, 1280, 1000}}) {
    const NoticeDrawing delay = layOutNotice("input delay 41 ms", picture, NoticePlace::aboveFoot);
    const int lastRowTop = picture.y + 24 * picture.h / 25;
    ASSERT_EQ(delay.lines, 1);
    EXPECT_EQ(delay.band.x, picture.x);
    EXPECT_EQ(delay.band.w, picture.w);
    // On whole rows, ending where the game's last row ("Press F8 to Exit.") begins.
    EXPECT_EQ(delay.band.y + delay.band.h, lastRowTop) << picture.w;
    EXPECT_EQ(delay.band.y, picture.y + 23 * picture.h / 25) << picture.w;
    for (const Box& lit : delay.lit) EXPECT_TRUE(inside(lit, delay.band)) << picture.w;
  }
}

TEST(Notices, LinesBreakAtSpacesAndLongWordsAtHyphensNeverPastTheWidth) {
  const std::string mismatch =
      "The other player runs build 1a2b3c4d5e6f-dirty gnu-12.2.0 Linux-x86_64, protocol 2; this one runs build "
      "0f9e8d7c6b5a clang-19.1.7-really-a-long-compiler-name Linux-x86_64, protocol 2: they cannot play together";
  const std::vector<std::string> lines = wrapText(mismatch, 38);
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 38u) << line;
    joined += (joined.empty() || joined.back() == '-' ? "" : " ") + line;
  }
  // Nothing lost: the lines put together again are the text.
  EXPECT_EQ(joined, mismatch);
  // Words that fit stay whole; the one longer than a line breaks after a hyphen.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "1a2b3c4d5e6f-dirty gnu-12.2.0"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "clang-19.1.7-really-a-long-compiler-"), lines.end())
      << testing::PrintToString(lines);
  EXPECT_EQ(wrapText(std::string(50, 'x'), 38), (std::vector<std::string>{std::string(38, 'x'), std::string(12, 'x')}));
}

TEST(Notices, TextIsShownInTheAdaptersCharacters) {
  EXPECT_EQ(toAdapterCharacters("caf\xC3\xA9 \xE2\x96\x91 ok"), "caf\x82 \xB0 ok");
  // What the font does not have, and broken UTF-8, become question marks; control codes spaces.
  EXPECT_EQ(toAdapterCharacters("\xE2\x82\xAC\xFF\ta"), "?? a");
}

}  // namespace
}  // namespace qx::sdl
