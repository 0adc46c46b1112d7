// The tone generator that the window and the runner's video share: the timer's frequencies, a tone's frequency, length
// and level, joining, aliasing.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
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

// Stretches of sound, split where at least two samples in a row are silent.
struct SoundRun {
  std::size_t first, last;
};
std::vector<SoundRun> soundingRuns(const std::vector<float>& s) {
  std::vector<SoundRun> runs;
  std::size_t quiet = 2;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 0.0f) {
      ++quiet;
      continue;
    }
    if (quiet >= 2) runs.push_back({i, i});
    runs.back().last = i;
    quiet = 0;
  }
  return runs;
}

double frequencyBetween(const std::vector<float>& s, std::size_t from, std::size_t to) {
  const std::vector<float> part(s.begin() + static_cast<std::ptrdiff_t>(from),
                                s.begin() + static_cast<std::ptrdiff_t>(to));
  const auto crossings = risingCrossings(part);
  if (crossings.size() < 2) return 0;
  return static_cast<double>(crossings.size() - 1) * 48000 / (crossings.back() - crossings.front());
}

// Misses (220 Hz then 110 Hz, two ticks each, the second handed over when the
// first has ended in program time, a millisecond late) played by a device that
// asks for its buffers at its own pace: every miss is one run of sound of both
// tones' length, and the misses stay apart by their program time.
TEST(TonePlacer, AToneThatStartsWhereTheLastEndsFollowsItOnEveryDevicePace) {
  struct Device {
    const char* what;
    double pace;  // real time per sample against the clock: 0.94 takes its samples 6 % fast
    int burst;    // buffers asked for at once
  };
  const Device devices[] = {{"fast", 0.94, 1}, {"true", 1.0, 1}, {"slow", 1.06, 1}, {"bursty", 1.0, 4}};
  constexpr double rate = 48000;
  constexpr int bufferSamples = 256;
  constexpr std::int64_t toneUs = 109'890;  // two ticks
  constexpr std::int64_t lateWakeUs = 1'000;
  constexpr std::int64_t missesApartUs = 1'500'000;
  const std::int64_t missesAtUs[] = {2'000'000, 2'000'000 + missesApartUs, 2'000'000 + 2 * missesApartUs};
  for (const Device& device : devices) {
    SCOPED_TRACE(device.what);
    struct Handed {
      std::int64_t atUs;  // when the game thread hands it over
      double frequencyHz;
      std::int64_t startUs;
    };
    std::vector<Handed> handed;
    for (const std::int64_t missUs : missesAtUs) {
      handed.push_back({missUs + lateWakeUs, timerFrequencyHz(220), missUs});
      handed.push_back({missUs + toneUs + lateWakeUs, timerFrequencyHz(110), missUs + toneUs});
    }
    TonePlacer placer(rate, bufferSamples);
    std::vector<float> out;
    std::size_t next = 0;
    const double bufferUs = 1e6 * bufferSamples / rate * device.pace;
    for (int buffer = 0; buffer < 1500; ++buffer) {
      const auto askedUs = static_cast<std::int64_t>((buffer / device.burst) * device.burst * bufferUs);
      placer.bufferAsked(askedUs, bufferSamples);
      for (; next < handed.size() && handed[next].atUs <= askedUs; ++next) {
        ASSERT_TRUE(placer.add(handed[next].frequencyHz, handed[next].startUs, toneUs));
      }
      out.resize(out.size() + bufferSamples);
      placer.render(out.data() + out.size() - bufferSamples, bufferSamples);
    }
    ASSERT_EQ(next, handed.size());

    const std::vector<SoundRun> runs = soundingRuns(out);
    ASSERT_EQ(runs.size(), std::size(missesAtUs));
    const double runSamples = 2 * toneUs * rate / 1e6;  // 219.8 ms
    for (const SoundRun& run : runs) {
      SCOPED_TRACE(run.first);
      EXPECT_NEAR(static_cast<double>(run.last - run.first + 1), runSamples, 3);  // each edge spreads over a sample
      const auto at = [&](double share) { return run.first + static_cast<std::size_t>(runSamples * share); };
      EXPECT_NEAR(frequencyBetween(out, at(0.05), at(0.45)), timerFrequencyHz(220), 1);
      EXPECT_NEAR(frequencyBetween(out, at(0.55), at(0.95)), timerFrequencyHz(110), 1);
    }
    // A device that takes its samples fast plays more of them between the misses.
    const double apartSamples = static_cast<double>(missesApartUs) * rate / 1e6 / device.pace;
    EXPECT_NEAR(static_cast<double>(runs[1].first - runs[0].first), apartSamples, rate / 1000);
    EXPECT_NEAR(static_cast<double>(runs[2].first - runs[1].first), apartSamples, rate / 1000);
  }
}

}  // namespace
}  // namespace qx
