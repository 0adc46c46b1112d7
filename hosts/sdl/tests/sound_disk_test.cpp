// The window host's sound path on SDL's disk audio driver: known tones played through the platform
// and the host's audio device, then found in the written samples by frequency, length and level;
// then the host itself at a lower volume, its sound turned off and on again with F9.
//
// sdl_sound_disk_test OUTPUT.raw
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hosts/sdl/program_clock.h"
#include "hosts/sdl/sdl_audio.h"
#include "hosts/sdl/sdl_host.h"
#include "platform/host.h"
#include "platform/pacing.h"
#include "platform/platform.h"
#include "platform/services/sound_level.h"
#include "platform/services/tone_synth.h"
#include "platform/tone_timer.h"

namespace {

using qx::sdl::ProgramClock;
using qx::sdl::SdlAudio;

// The host's time and sound, nothing else.
class SoundHost : public qx::Host {
 public:
  explicit SoundHost(SdlAudio& audio, const ProgramClock& clock) : audio_(audio), clock_(clock) {}
  void attach(qx::Platform&) override {}
  std::int64_t nowUs() override { return clock_.nowUs(); }
  void waitUntilUs(std::int64_t untilUs) override { std::this_thread::sleep_until(clock_.at(untilUs)); }
  void showPicture(const qx::GraphicsScreen&) override {}
  void startTone(int frequencyHz, float, std::int64_t startUs, std::int64_t durationUs) override {
    audio_.startTone(frequencyHz, startUs, durationUs);
  }
  qx::TimeOfDay timeOfDay() override { return {}; }
  std::string dataDirectory() override { return "."; }
  void programEnds(int, const std::string&) override {}

 private:
  SdlAudio& audio_;
  const ProgramClock& clock_;
};

struct Run {
  std::size_t first = 0;
  std::size_t last = 0;
};

// Stretches of sound, split where at least minimumGap samples are quiet.
std::vector<Run> soundingRuns(const std::vector<float>& samples, std::size_t minimumGap) {
  std::vector<Run> runs;
  bool inRun = false;
  std::size_t quiet = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::fabs(samples[i]) > 0.02f) {
      if (!inRun || quiet >= minimumGap) runs.push_back({i, i});
      inRun = true;
      quiet = 0;
      runs.back().last = i;
    } else {
      ++quiet;
    }
  }
  return runs;
}

// The frequency from the rising zero crossings between samples first and last.
double frequencyOf(const std::vector<float>& s, std::size_t first, std::size_t last, double rate) {
  std::vector<double> crossings;
  for (std::size_t i = first + 1; i <= last; ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) crossings.push_back(static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]));
  }
  if (crossings.size() < 3) return 0;
  return static_cast<double>(crossings.size() - 1) * rate / (crossings.back() - crossings.front());
}

float peakOf(const std::vector<float>& s, const Run& run) {
  float peak = 0;
  for (std::size_t i = run.first; i <= run.last; ++i) peak = std::max(peak, std::fabs(s[i]));
  return peak;
}

int failures = 0;
constexpr int missCount = 3;

void check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  if (!ok) ++failures;
}

bool within(double measured, double expected, double share) {
  return std::fabs(measured - expected) <= expected * share;
}

std::string describe(const char* name, double measured, double expected) {
  char text[160];
  std::snprintf(text, sizeof text, "%s %.3f (expected %.3f, %+.2f %%)", name, measured, expected,
                100.0 * (measured - expected) / expected);
  return text;
}

}  // namespace

// One playing and its analysis; the number of failed checks, or -1 when the
// driver could not be used at all.
int attempt(const std::string& path) {
  failures = 0;
  std::remove(path.c_str());
  ProgramClock clock;
  std::vector<float> samples;
  double rate = 0;
  {
    SdlAudio audio(clock);
    std::string error;
    if (!audio.open(error)) {
      std::fprintf(stderr, "sdl_sound_disk_test: cannot open the disk audio driver: %s\n", error.c_str());
      return -1;
    }
    rate = audio.sampleRate();
    SoundHost host(audio, clock);
    qx::Platform platform(host);
    platform.pause(100);
    // Two known tones with a pause between them, long enough for the device's
    // thread to be held, which the next tone lets go...
    platform.playTone(440, 2);
    platform.pause(800);
    audio.idle(host.nowUs());
    check(audio.held(), "the device's thread held when no tone is due");
    platform.playTone(1000, 4);
    check(!audio.held(), "the device's thread let go for the next tone");
    platform.pause(500);
    // ...and two that follow each other, as a return's two tones do...
    platform.playTone(880, 1);
    platform.playTone(660, 1);
    // ...and misses, 220 Hz then 110 Hz, two ticks each, with the pause after each.
    for (int miss = 0; miss < missCount; ++miss) {
      platform.pause(300);
      platform.playTone(220, 2);
      platform.playTone(110, 2);
    }
    host.waitUntilUs(platform.toneEndUs() + 300'000);
    audio.close();
  }

  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "sdl_sound_disk_test: the driver wrote no %s\n", path.c_str());
    return -1;
  }
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  samples.resize(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  std::printf("%zu samples at %.0f Hz\n", samples.size(), rate);

  // Split at a quarter of a millisecond of quiet: a run of tones that follow
  // one another has no quiet sample but at an edge of the wave.
  const std::vector<Run> runs = soundingRuns(samples, static_cast<std::size_t>(rate * 0.00025));
  check(runs.size() == 3U + missCount,
        std::to_string(3 + missCount) + " stretches of sound (found " + std::to_string(runs.size()) + ")");
  if (runs.size() != 3U + missCount) {
    for (const Run& run : runs) {
      std::printf("     sound from %.4f s for %.4f s at %.1f Hz\n", static_cast<double>(run.first) / rate,
                  static_cast<double>(run.last - run.first + 1) / rate,
                  frequencyOf(samples, run.first, run.last, rate));
    }
    return failures;
  }

  const double tick = 1.0 / qx::pacing::clockTicksPerSecond;
  auto lengthOf = [&](const Run& run) { return static_cast<double>(run.last - run.first + 1) / rate; };
  auto middle = [&](const Run& run, double from, double to) {
    const auto n = static_cast<double>(run.last - run.first);
    return frequencyOf(samples, run.first + static_cast<std::size_t>(n * from),
                       run.first + static_cast<std::size_t>(n * to), rate);
  };

  check(within(frequencyOf(samples, runs[0].first, runs[0].last, rate), qx::timerFrequencyHz(440), 0.02),
        describe("first tone's frequency (Hz)", frequencyOf(samples, runs[0].first, runs[0].last, rate),
                 qx::timerFrequencyHz(440)));
  check(within(lengthOf(runs[0]), 2 * tick, 0.02), describe("first tone's length (s)", lengthOf(runs[0]), 2 * tick));
  check(within(frequencyOf(samples, runs[1].first, runs[1].last, rate), qx::timerFrequencyHz(1000), 0.02),
        describe("second tone's frequency (Hz)", frequencyOf(samples, runs[1].first, runs[1].last, rate),
                 qx::timerFrequencyHz(1000)));
  check(within(lengthOf(runs[1]), 4 * tick, 0.02), describe("second tone's length (s)", lengthOf(runs[1]), 4 * tick));
  check(within(lengthOf(runs[2]), 2 * tick, 0.02),
        describe("two following tones' length, without a gap (s)", lengthOf(runs[2]), 2 * tick));
  check(within(middle(runs[2], 0.05, 0.45), qx::timerFrequencyHz(880), 0.02),
        describe("the first of them (Hz)", middle(runs[2], 0.05, 0.45), qx::timerFrequencyHz(880)));
  check(within(middle(runs[2], 0.55, 0.95), qx::timerFrequencyHz(660), 0.02),
        describe("the second of them (Hz)", middle(runs[2], 0.55, 0.95), qx::timerFrequencyHz(660)));
  // Every miss is one run of both its tones, to the sample (an edge spreads over one).
  for (std::size_t miss = 3; miss < runs.size(); ++miss) {
    const Run& run = runs[miss];
    check(std::fabs(static_cast<double>(run.last - run.first + 1) - 4 * tick * rate) <= 3,
          describe("a miss's length, one run (s)", lengthOf(run), 4 * tick));
    check(within(middle(run, 0.05, 0.45), qx::timerFrequencyHz(220), 0.02),
          describe("its first tone (Hz)", middle(run, 0.05, 0.45), qx::timerFrequencyHz(220)));
    check(within(middle(run, 0.55, 0.95), qx::timerFrequencyHz(110), 0.02),
          describe("its second tone (Hz)", middle(run, 0.55, 0.95), qx::timerFrequencyHz(110)));
  }
  for (const Run& run : runs) {
    const double dbfs = 20 * std::log10(peakOf(samples, run));
    check(dbfs > -13.5 && dbfs < -10.5, describe("peak level (dBFS)", dbfs, -12));
  }
  std::remove(path.c_str());
  return failures;
}

// The window host itself, at volume 50, with F9 pressed between the tones:
// the first and last tones at a quarter of the level, the middle one silent.
int attemptInTheWindow(const std::string& path) {
  failures = 0;
  std::remove(path.c_str());
  double rate = 0;
  {
    qx::sdl::Settings settings;
    settings.volume = 50;
    qx::sdl::SdlHost host(settings);
    std::string error;
    if (!host.open(error)) {
      std::fprintf(stderr, "sdl_sound_disk_test: cannot open the window host: %s\n", error.c_str());
      return -1;
    }
    rate = qx::sdl::audioSampleRate;
    qx::Platform platform(host);
    auto pressF9 = [&] {
      SDL_Event event{};
      event.type = SDL_KEYDOWN;
      event.key.state = SDL_PRESSED;
      event.key.keysym.scancode = SDL_SCANCODE_F9;
      event.key.keysym.sym = SDLK_F9;
      SDL_PushEvent(&event);
      platform.checkPoint();
    };
    platform.pause(100);
    platform.playTone(440, 2);
    platform.pause(300);
    pressF9();
    check(!host.soundOn(), "F9 turns the sound off");
    platform.playTone(1000, 4);
    platform.pause(300);
    pressF9();
    check(host.soundOn(), "F9 again turns it on");
    platform.playTone(880, 2);
    host.waitUntilUs(platform.toneEndUs() + 300'000);
    host.close();
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "sdl_sound_disk_test: the driver wrote no %s\n", path.c_str());
    return -1;
  }
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  std::printf("%zu samples at %.0f Hz\n", samples.size(), rate);
  // Quieter tones: a lower threshold for what sounds.
  std::vector<Run> runs;
  {
    std::vector<float> louder(samples);
    for (float& sample : louder) sample *= 4;
    runs = soundingRuns(louder, static_cast<std::size_t>(rate * 0.002));
  }
  check(runs.size() == 2,
        "two stretches of sound, the one between them silent (found " + std::to_string(runs.size()) + ")");
  if (runs.size() != 2) {
    for (const Run& run : runs) {
      std::printf("     sound from %.3f s for %.3f s at %.1f Hz\n", static_cast<double>(run.first) / rate,
                  static_cast<double>(run.last - run.first + 1) / rate,
                  frequencyOf(samples, run.first, run.last, rate));
    }
    return failures;
  }
  check(within(frequencyOf(samples, runs[0].first, runs[0].last, rate), qx::timerFrequencyHz(440), 0.02),
        describe("first tone's frequency (Hz)", frequencyOf(samples, runs[0].first, runs[0].last, rate),
                 qx::timerFrequencyHz(440)));
  check(within(frequencyOf(samples, runs[1].first, runs[1].last, rate), qx::timerFrequencyHz(880), 0.02),
        describe("last tone's frequency (Hz)", frequencyOf(samples, runs[1].first, runs[1].last, rate),
                 qx::timerFrequencyHz(880)));
  const double expected = 20 * std::log10(qx::toneAmplitude * qx::volumeGain(50));
  for (const Run& run : runs) {
    const double dbfs = 20 * std::log10(peakOf(samples, run));
    check(std::fabs(dbfs - expected) < 1.5, describe("peak level at volume 50 (dBFS)", dbfs, expected));
  }
  std::remove(path.c_str());
  return failures;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sdl_sound_disk_test OUTPUT.raw\n");
    return 2;
  }
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", argv[1], 1);
  // The tones follow real time; on a machine busy with other work (tests run
  // in parallel) a late wake can split the following pair, so a failed
  // playing is tried again, at most three times in all.
  bool passed = false;
  for (int n = 1; n <= 3 && !passed; ++n) {
    std::printf("playing %d\n", n);
    const int failed = attempt(argv[1]);
    if (failed < 0) return 1;
    passed = failed == 0;
  }
  if (!passed) return 1;
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  for (int n = 1; n <= 3; ++n) {
    std::printf("playing in the window host %d\n", n);
    const int failed = attemptInTheWindow(argv[1]);
    if (failed < 0) return 1;
    if (failed == 0) return 0;
  }
  return 1;
}
