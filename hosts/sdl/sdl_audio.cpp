// SDL audio: 48 kHz mono float, a small buffer, tones placed by program time.
#include "hosts/sdl/sdl_audio.h"

#include "hosts/sdl/quiet_stderr.h"
#include "platform/tone_timer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace qx::sdl {

namespace {

// How fast the buffers' program time follows the callbacks (a critically
// damped loop); a jump this large resets it.
constexpr double phaseGain = 0.05;
constexpr double paceGain = phaseGain * phaseGain / 4;
constexpr double clockResetUs = 100'000;
// Tones that follow each other within this gap are joined (the platform starts
// the next tone when it sees the last one has ended, a little after its end).
constexpr double joinUs = 3'000;

}  // namespace

bool SdlAudio::open(std::string& error) {
  QuietStandardError quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  subsystemStarted_ = true;
  SDL_AudioSpec desired{};
  desired.freq = audioSampleRate;
  desired.format = AUDIO_F32SYS;
  desired.channels = 1;
  desired.samples = audioBufferSamples;
  desired.callback = &SdlAudio::callback;
  desired.userdata = this;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &desired, &obtained_, 0);
  if (device_ == 0) {
    error = SDL_GetError();
    close();
    return false;
  }
  synth_ = SquareSynth(obtained_.freq);
  // Each buffer is filled about one buffer ahead of the moment it stands for,
  // so a tone started just before a callback still starts at its own time.
  // The lead covers one buffer and the join's gap: a tone that follows the
  // last one is seen before the last one's end is rendered.
  leadUs_ = 1e6 * obtained_.samples / obtained_.freq + joinUs;
  nominalUsPerSample_ = 1e6 / obtained_.freq;
  usPerSample_ = nominalUsPerSample_;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::close() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  if (subsystemStarted_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemStarted_ = false;
  }
}

void SdlAudio::startTone(int frequencyHz, std::int64_t startUs, std::int64_t durationUs) {
  if (device_ == 0) return;
  const std::uint32_t w = written_.load(std::memory_order_relaxed);
  if (w - read_.load(std::memory_order_acquire) >= ringSize) return;  // never: the platform waits between tones
  ring_[w % ringSize] = {frequencyHz, startUs, durationUs};
  written_.store(w + 1, std::memory_order_release);
}

void SdlAudio::callback(void* self, Uint8* stream, int length) {
  auto* audio = static_cast<SdlAudio*>(self);
  audio->fill(reinterpret_cast<float*>(stream), length / static_cast<int>(sizeof(float)));
}

void SdlAudio::fill(float* out, int count) {
  // The program time of this buffer's first sample: a second-order loop that
  // follows the callbacks' times, learning the device's own pace, so that the
  // callbacks' jitter does not move the tones and a device that runs a little
  // fast or slow does not drift away from program time.
  const double target = static_cast<double>(clock_.nowUs()) - leadUs_;
  const double predicted = bufferTimeUs_ + usPerSample_ * lastCount_;
  const double error = target - predicted;
  if (!bufferTimeKnown_ || std::fabs(error) > clockResetUs) {
    bufferTimeUs_ = target;
    usPerSample_ = nominalUsPerSample_;
    bufferTimeKnown_ = true;
  } else {
    bufferTimeUs_ = predicted + error * phaseGain;
    usPerSample_ += error * paceGain / std::max(1, lastCount_);
    usPerSample_ = std::clamp(usPerSample_, nominalUsPerSample_ * 0.9, nominalUsPerSample_ * 1.1);
  }
  lastCount_ = count;

  const double rate = synth_.sampleRate();
  const std::uint32_t w = written_.load(std::memory_order_acquire);
  std::uint32_t r = read_.load(std::memory_order_relaxed);
  for (; r != w; ++r) {
    const Request& request = ring_[r % ringSize];
    const double start =
        static_cast<double>(synth_.position()) + (static_cast<double>(request.startUs) - bufferTimeUs_) / usPerSample_;
    // The length is kept exactly in the device's samples.
    const double length = static_cast<double>(request.durationUs) * rate / 1e6;
    synth_.schedule(timerFrequencyHz(request.frequencyHz), start, length, joinUs * rate / 1e6);
  }
  read_.store(r, std::memory_order_release);
  synth_.render(out, static_cast<std::size_t>(count));

  const float gain = gain_.load();
  if (gain == 1.0f && appliedGain_ == 1.0f) return;
  const float step = (gain - appliedGain_) / static_cast<float>(std::max(1, count));
  for (int i = 0; i < count; ++i) out[i] *= appliedGain_ + step * static_cast<float>(i + 1);
  appliedGain_ = gain;
}

}  // namespace qx::sdl
