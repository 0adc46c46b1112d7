// Unit tests of the window host's pure parts: the key table, the tone generator, the controllers' keys, the layout.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "hosts/sdl/keymap.h"
#include "hosts/sdl/layout.h"
#include "hosts/sdl/tone_synth.h"
#include "platform/keyboard.h"
#include "platform/tone_timer.h"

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

TEST(ToneSynth, TheTimersFrequency) {
  EXPECT_NEAR(timerFrequencyHz(880), 1193182.0 / 1356, 1e-9);
  EXPECT_NEAR(timerFrequencyHz(800), 1193182.0 / 1491, 1e-9);
  EXPECT_NEAR(timerFrequencyHz(37), 1193182.0 / 32248, 1e-9);
}

// The rising zero crossings of a signal, between samples.
std::vector<double> risingCrossings(const std::vector<float>& s) {
  std::vector<double> crossings;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) crossings.push_back(static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]));
  }
  return crossings;
}

TEST(ToneSynth, FrequencyLengthAndLevel) {
  constexpr double rate = 48000;
  SquareSynth synth(rate);
  const double f = timerFrequencyHz(440);
  ASSERT_TRUE(synth.schedule(f, 100.25, 4800));
  std::vector<float> out(6000);
  synth.render(out.data(), out.size());
  // Silent before and after, sounding in between (output is one sample late).
  for (int i = 0; i < 99; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i)], 0.0f) << i;
  for (std::size_t i = 4903; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
  int loud = 0;
  float peak = 0;
  for (const float v : out) {
    if (std::fabs(v) > 0.1f) ++loud;
    peak = std::max(peak, std::fabs(v));
  }
  EXPECT_NEAR(loud, 4800, 60);
  EXPECT_LT(peak, 0.30f);
  EXPECT_GT(peak, 0.24f);
  const auto crossings = risingCrossings(out);
  ASSERT_GT(crossings.size(), 10u);
  const double measured = (crossings.size() - 1) * rate / (crossings.back() - crossings.front());
  EXPECT_NEAR(measured, f, f * 0.001);
}

TEST(ToneSynth, TonesFollowEachOtherAndJoinWithoutAGap) {
  SquareSynth synth(48000);
  ASSERT_TRUE(synth.schedule(1000, 0, 480));
  ASSERT_TRUE(synth.schedule(500, 490, 480, 48 * 3));  // 10 samples late: joined
  EXPECT_DOUBLE_EQ(synth.lastEnd(), 960);
  ASSERT_TRUE(synth.schedule(800, 100, 480));  // overlapping: moved after the last
  EXPECT_DOUBLE_EQ(synth.lastEnd(), 1440);
  std::vector<float> out(1600);
  synth.render(out.data(), out.size());
  // No silence between the tones: never two quiet samples in a row (a
  // single one is an edge of the wave falling on a sample).
  for (std::size_t i = 2; i < 1438; ++i) {
    ASSERT_FALSE(std::fabs(out[i]) < 0.05f && std::fabs(out[i + 1]) < 0.05f) << i;
  }
  EXPECT_EQ(out[1500], 0.0f);
  EXPECT_FALSE(synth.busy());
}

// Energy of the signal at frequencies that are no harmonic of f, relative to all.
double aliasShare(const std::vector<float>& s, double rate, double f) {
  const std::size_t n = s.size();
  double total = 0;
  double alias = 0;
  for (std::size_t k = 1; k < n / 2; ++k) {
    std::complex<double> sum = 0;
    const double w = -2 * M_PI * static_cast<double>(k) / static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n));
      sum += hann * s[i] * std::polar(1.0, w * static_cast<double>(i));
    }
    const double power = std::norm(sum);
    const double hz = static_cast<double>(k) * rate / static_cast<double>(n);
    const double harmonic = std::round(hz / f);
    total += power;
    if (std::fabs(hz - harmonic * f) > 60) alias += power;
  }
  return alias / total;
}

TEST(ToneSynth, BandLimitedMuchCleanerThanANaiveSquare) {
  constexpr double rate = 48000;
  const double f = timerFrequencyHz(3150);
  SquareSynth synth(rate);
  synth.schedule(f, -10, 1e9);
  std::vector<float> out(4096);
  synth.render(out.data(), 64);  // past the start
  synth.render(out.data(), out.size());
  std::vector<float> naive(out.size());
  for (std::size_t i = 0; i < naive.size(); ++i) {
    const double phase = std::fmod((static_cast<double>(i) + 64) * f / rate, 1.0);
    naive[i] = phase < 0.5 ? toneAmplitude : -toneAmplitude;
  }
  const double clean = aliasShare(out, rate, f);
  const double rough = aliasShare(naive, rate, f);
  EXPECT_LT(clean, rough / 10) << "band-limited " << clean << ", naive " << rough;
  std::printf("alias share: band-limited %.2e, naive %.2e\n", clean, rough);
}

}  // namespace
}  // namespace qx::sdl
