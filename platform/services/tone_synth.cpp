// The band-limited square wave: PolyBLEP corrections on every edge, tones queued in sample time.
#include "platform/services/tone_synth.h"

#include <algorithm>
#include <cmath>

namespace qx {

SquareSynth::SquareSynth(double sampleRate, float amplitude) : sampleRate_(sampleRate), amplitude_(amplitude) {}

bool SquareSynth::schedule(double frequencyHz, double startSample, double lengthSamples, double joinSamples) {
  if (size_ == capacity) return false;
  // A wave the sample rate cannot carry is left silent rather than aliased.
  const double frequency = frequencyHz < 0.45 * sampleRate_ ? frequencyHz : 0.0;
  double start = std::max(startSample, static_cast<double>(position_) - 1.0);
  if (size_ > 0 && start < lastEnd_ + joinSamples) start = lastEnd_;
  const double end = start + std::max(0.0, lengthSamples);
  tones_[(head_ + size_) % capacity] = {frequency, start, end};
  ++size_;
  lastEnd_ = end;
  return true;
}

float SquareSynth::level() const {
  if (!sounding_ || size_ == 0 || tones_[head_].frequencyHz <= 0) return 0;
  return phase_ < 0.5 ? amplitude_ : -amplitude_;
}

void SquareSynth::addStep(double at, float height) {
  if (height == 0) return;
  if (stepCount_ < steps_.size()) steps_[stepCount_++] = {at, height};
}

// Move the wave from time `from` to time `to` (in samples), noting its edges.
void SquareSynth::advance(double from, double to) {
  double t = from;
  while (t < to && size_ > 0) {
    const ScheduledTone& tone = tones_[head_];
    if (!sounding_) {
      if (tone.startSample > to) return;
      t = std::max(t, tone.startSample);
      sounding_ = true;
      phase_ = 0;
      addStep(t, level());
      continue;
    }
    const double segmentEnd = std::min(to, tone.endSample);
    if (tone.frequencyHz > 0 && segmentEnd > t) {
      const double increment = tone.frequencyHz / sampleRate_;
      double p = phase_;
      double at = t;
      for (;;) {
        const double target = p < 0.5 ? 0.5 : 1.0;
        const double crossing = at + (target - p) / increment;
        if (crossing > segmentEnd) break;
        addStep(crossing, target == 0.5 ? -2 * amplitude_ : 2 * amplitude_);
        p = target == 0.5 ? 0.5 : 0.0;
        at = crossing;
      }
      phase_ = p + (segmentEnd - at) * increment;
      if (phase_ >= 1.0) phase_ -= 1.0;
    }
    t = segmentEnd;
    if (t < tone.endSample) return;
    // The tone ends here: the next one goes on with the same phase if it
    // follows without a gap; otherwise the wave stops.
    const float before = level();
    const double end = tone.endSample;
    head_ = (head_ + 1) % capacity;
    --size_;
    if (size_ > 0 && tones_[head_].startSample <= end) {
      if (before == 0) phase_ = 0;
      addStep(end, level() - before);
    } else {
      sounding_ = false;
      addStep(end, -before);
    }
  }
}

void SquareSynth::render(float* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto m = static_cast<double>(position_);
    float current = 0;
    if (size_ > 0 || sounding_) {
      stepCount_ = 0;
      advance(m - 1.0, m);
      current = level();
      // PolyBLEP: each edge at time s spreads over the samples before and after it.
      for (std::size_t k = 0; k < stepCount_; ++k) {
        const double after = m - steps_[k].at;  // 0 to 1
        const auto half = 0.5f * steps_[k].height;
        delayed_ += half * static_cast<float>(after * after);
        current -= half * static_cast<float>((1.0 - after) * (1.0 - after));
      }
    }
    out[i] = delayed_;
    delayed_ = current;
    ++position_;
  }
}

namespace {

// How fast the buffers' program time follows the requests (a critically
// damped loop); a jump this large resets it.
constexpr double phaseGain = 0.05;
constexpr double paceGain = phaseGain * phaseGain / 4;
constexpr double clockResetUs = 100'000;
// The learned pace stays within this share of the nominal one.
constexpr double paceRange = 0.1;

}  // namespace

TonePlacer::TonePlacer(double sampleRate, int bufferSamples)
    : synth_(sampleRate),
      leadUs_(1e6 * bufferSamples / sampleRate + followMarginUs),
      nominalUsPerSample_(1e6 / sampleRate),
      usPerSample_(nominalUsPerSample_) {}

void TonePlacer::bufferAsked(std::int64_t nowUs, int count) {
  const double target = static_cast<double>(nowUs) - leadUs_;
  const double predicted = bufferTimeUs_ + usPerSample_ * lastCount_;
  const double error = target - predicted;
  if (!timeKnown_ || std::fabs(error) > clockResetUs) {
    bufferTimeUs_ = target;
    usPerSample_ = nominalUsPerSample_;
    timeKnown_ = true;
  } else {
    bufferTimeUs_ = predicted + error * phaseGain;
    usPerSample_ += error * paceGain / std::max(1, lastCount_);
    usPerSample_ =
        std::clamp(usPerSample_, nominalUsPerSample_ * (1 - paceRange), nominalUsPerSample_ * (1 + paceRange));
  }
  lastCount_ = count;
}

double TonePlacer::sampleAt(std::int64_t us) const {
  return static_cast<double>(synth_.position()) + (static_cast<double>(us) - bufferTimeUs_) / usPerSample_;
}

bool TonePlacer::add(double frequencyHz, std::int64_t startUs, std::int64_t durationUs) {
  // The length is kept exactly in the device's samples, so program time and
  // the samples part by the device's drift over a tone; a tone that follows
  // the last one in program time therefore starts at its last sample, not at
  // the sample its start falls on.
  const double start = startUs == lastEndUs_ ? synth_.lastEnd() : sampleAt(startUs);
  if (!synth_.schedule(frequencyHz, start, static_cast<double>(durationUs) * synth_.sampleRate() / 1e6)) return false;
  lastEndUs_ = startUs + durationUs;
  return true;
}

}  // namespace qx
