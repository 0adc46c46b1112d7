// The one-voice tone generator: a band-limited square wave with the reference timer's frequencies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qx {

// About -12 dBFS.
inline constexpr float toneAmplitude = 0.25119f;

// A tone in sample time: it sounds from startSample to endSample (both may
// lie between samples).
struct ScheduledTone {
  double frequencyHz = 0;
  double startSample = 0;
  double endSample = 0;
};

// Renders the scheduled tones, one after the other, as a square wave whose
// edges (its own, and where a tone starts or stops) are smoothed with PolyBLEP
// so that it does not alias. Tones that follow each other without a gap keep
// the wave's phase. No allocation, no locks: safe in an audio callback.
class SquareSynth {
 public:
  static constexpr std::size_t capacity = 16;

  explicit SquareSynth(double sampleRate, float amplitude = toneAmplitude);

  // Queue a tone. It starts no earlier than the next sample to render and than
  // the end of the last queued tone, and keeps its length. A start within
  // joinSamples of the last tone's end is joined to it. Returns false when
  // the queue is full.
  bool schedule(double frequencyHz, double startSample, double lengthSamples, double joinSamples = 0);

  // Write the next count samples.
  void render(float* out, std::size_t count);

  // The index of the next sample render writes.
  std::int64_t position() const { return position_; }
  double sampleRate() const { return sampleRate_; }
  // Whether a tone is sounding or waiting.
  bool busy() const { return size_ > 0; }
  // Sample time at which the last queued tone ends.
  double lastEnd() const { return lastEnd_; }

 private:
  struct Step {
    double at;
    float height;
  };
  void addStep(double at, float height);
  float level() const;
  const ScheduledTone* current(double t) const;
  void dropFinished(double t);
  void advance(double from, double to);

  double sampleRate_;
  float amplitude_;
  std::array<ScheduledTone, capacity> tones_{};
  std::size_t head_ = 0;
  std::size_t size_ = 0;
  double lastEnd_ = 0;
  std::int64_t position_ = 0;
  double phase_ = 0;  // 0 to 1 over one period; the wave is high below 0.5
  bool sounding_ = false;
  float delayed_ = 0;  // the previous sample, not yet written (it may still take a correction)
  std::array<Step, 64> steps_{};
  std::size_t stepCount_ = 0;
};

// How far ahead of the moment it stands for a device's buffer is filled,
// beyond the buffer itself: a tone that starts where the last one ends must be
// handed over before the last one's end is rendered. The margin covers the
// game thread's late wake (a few milliseconds), a device that hands out its
// buffers in bursts, and one whose pace differs from the clock by up to 10 %
// over a run of tones of 220 ms (the longest the game plays in one run).
inline constexpr double followMarginUs = 25'000;

// Tones in program time played by a device that asks for its samples at its
// own pace. Each buffer's program time follows the device's requests through a
// second-order loop that learns the device's pace, so that the requests'
// jitter does not move the tones and a device that runs a little fast or slow
// does not drift away from program time. A tone is placed by its program time
// and keeps its length in samples; one that starts where the last one ends in
// program time follows it sample for sample, whatever the device's pace. For
// the sound thread only.
class TonePlacer {
 public:
  TonePlacer(double sampleRate, int bufferSamples);

  // A buffer of count samples is asked for at program time nowUs; the tones
  // and changes for it are placed after this call.
  void bufferAsked(std::int64_t nowUs, int count);
  // The device stood still: the buffers' program time is found anew.
  void restart() { timeKnown_ = false; }
  // The sample at which program time us falls.
  double sampleAt(std::int64_t us) const;
  // Queue a tone of the timer's frequencyHz from program time startUs for
  // durationUs. Returns false when the queue is full.
  bool add(double frequencyHz, std::int64_t startUs, std::int64_t durationUs);
  void render(float* out, std::size_t count) { synth_.render(out, count); }

  std::int64_t position() const { return synth_.position(); }
  double sampleRate() const { return synth_.sampleRate(); }
  double leadUs() const { return leadUs_; }
  // The device's pace as learned: program time per sample.
  double usPerSample() const { return usPerSample_; }

 private:
  SquareSynth synth_;
  double leadUs_;
  double nominalUsPerSample_;
  double usPerSample_;
  double bufferTimeUs_ = 0;  // program time of the first sample of the buffer asked for
  bool timeKnown_ = false;
  int lastCount_ = 0;
  std::int64_t lastEndUs_ = -1;  // program time at which the last tone ends
};

}  // namespace qx
