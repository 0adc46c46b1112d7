// The tone generator that the window and the runner's video share: the timer's frequencies, a tone's frequency, length
// and level, joining, aliasing.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "platform/services/tone_synth.h"
#include "platform/tone_timer.h"

namespace qx {
namespace {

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
}  // namespace qx
