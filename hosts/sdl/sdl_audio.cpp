// SDL audio: 48 kHz mono float, a small buffer, tones placed by program time.
#include "hosts/sdl/sdl_audio.h"

#include "hosts/sdl/quiet_stderr.h"
#include "platform/tone_timer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace qx::sdl {

namespace {

// A change of level glides over this many samples (1.3 ms), ending at its time.
constexpr std::int64_t gainGlideSamples = 64;
// The device's thread is held once no tone has been due for this long (program time).
constexpr std::int64_t idleAfterUs = 500'000;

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
  // Each buffer is filled one buffer and a margin ahead of the moment it
  // stands for, so a tone started just before a callback still starts at its
  // own time, and one that follows the last is seen before the last one ends.
  tones_ = TonePlacer(obtained_.freq, obtained_.samples);
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::close() {
  if (held_) {
    SDL_UnlockAudioDevice(device_);
    held_ = false;
  }
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  if (subsystemStarted_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemStarted_ = false;
  }
}

bool SdlAudio::push(const Request& request) {
  const std::uint32_t w = written_.load(std::memory_order_relaxed);
  if (w - read_.load(std::memory_order_acquire) >= ringSize) return false;
  ring_[w % ringSize] = request;
  written_.store(w + 1, std::memory_order_release);
  return true;
}

void SdlAudio::startTone(int frequencyHz, std::int64_t startUs, std::int64_t durationUs) {
  if (device_ == 0) return;
  soundsUntilUs_ = std::max(soundsUntilUs_, startUs + durationUs);
  push({frequencyHz, startUs, durationUs});  // never full: the platform waits between tones
  if (held_) {
    // The device's thread goes on at once, and finds the buffers' program time anew.
    resumed_.store(true);
    held_ = false;
    SDL_UnlockAudioDevice(device_);
  }
}

void SdlAudio::idle(std::int64_t nowUs) {
  if (device_ == 0 || held_ || nowUs < soundsUntilUs_ + idleAfterUs) return;
  // Holding the device's lock stops its thread before its next buffer; the
  // system's sound server plays silence meanwhile.
  SDL_LockAudioDevice(device_);
  held_ = true;
}

void SdlAudio::setGain(float gain, std::int64_t atUs) {
  gain_.store(gain);
  if (device_ != 0 && !push({0, atUs, 0, true, gain})) gainDropped_.store(true);
}

void SdlAudio::applyGain(float* out, int count, std::int64_t first) {
  for (int i = 0; i < count; ++i) {
    const std::int64_t sample = first + i;
    if (changeDue_ && sample >= changeSample_ - gainGlideSamples) {
      // Each sample of the glide takes an even share of what is left.
      const std::int64_t left = std::max<std::int64_t>(1, changeSample_ - sample);
      appliedGain_ += (changeGain_ - appliedGain_) / static_cast<float>(left);
      if (left == 1) changeDue_ = false;
    }
    out[i] *= appliedGain_;
  }
}

void SdlAudio::callback(void* self, Uint8* stream, int length) {
  auto* audio = static_cast<SdlAudio*>(self);
  audio->fill(reinterpret_cast<float*>(stream), length / static_cast<int>(sizeof(float)));
}

void SdlAudio::fill(float* out, int count) {
  if (resumed_.exchange(false)) tones_.restart();
  tones_.bufferAsked(clock_.nowUs(), count);

  const std::uint32_t w = written_.load(std::memory_order_acquire);
  std::uint32_t r = read_.load(std::memory_order_relaxed);
  for (; r != w; ++r) {
    const Request& request = ring_[r % ringSize];
    if (request.isGain) {
      // A change asked for late glides in as soon as it can.
      if (changeDue_) appliedGain_ = changeGain_;
      changeDue_ = true;
      changeGain_ = request.gain;
      changeSample_ = std::max(static_cast<std::int64_t>(std::ceil(tones_.sampleAt(request.startUs))),
                               tones_.position() + gainGlideSamples);
      continue;
    }
    tones_.add(timerFrequencyHz(request.frequencyHz), request.startUs, request.durationUs);
  }
  read_.store(r, std::memory_order_release);
  const std::int64_t first = tones_.position();
  tones_.render(out, static_cast<std::size_t>(count));

  if (gainDropped_.exchange(false)) {
    // The ring had no room for a change: glide to the latest level now.
    changeDue_ = true;
    changeGain_ = gain_.load();
    changeSample_ = first + gainGlideSamples;
  }
  if (!changeDue_ && appliedGain_ == 1.0f) return;
  applyGain(out, count, first);
}

}  // namespace qx::sdl
