// The sound of the window host: SDL's audio callback thread playing the tone generator.
#pragma once

#include <SDL_audio.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "hosts/sdl/program_clock.h"
#include "hosts/sdl/tone_synth.h"

namespace qx::sdl {

// The sound's level for a volume from 0 to 100: its square, which the ear
// hears as even steps (50 is a quarter of the amplitude, 12 dB down).
inline float volumeGain(int volume) {
  const float share = static_cast<float>(volume < 0 ? 0 : volume > 100 ? 100 : volume) / 100.0f;
  return share * share;
}

inline constexpr int audioSampleRate = 48000;
inline constexpr int audioBufferSamples = 256;  // 5.3 ms

// Tones in program time, handed to the sound thread without a lock. The
// sound thread places each tone by program time (startUs) and keeps its
// length (durationUs) exactly; a tone that follows the last one within a few
// milliseconds is joined to it.
class SdlAudio {
 public:
  explicit SdlAudio(const ProgramClock& clock) : clock_(clock) {}
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;
  ~SdlAudio() { close(); }

  // Open the default output device and start it. On failure error says why
  // and every tone is silent.
  bool open(std::string& error);
  void close();
  bool isOpen() const { return device_ != 0; }

  // From the game thread; returns at once.
  void startTone(int frequencyHz, std::int64_t startUs, std::int64_t durationUs);

  // The level the square wave is played at, 0 (silent) to 1 (as made); its
  // shape stays the same. A change glides over one buffer, without a click.
  void setGain(float gain) { gain_.store(gain); }

  // The device's format, once open.
  int sampleRate() const { return obtained_.freq; }
  int bufferSamples() const { return obtained_.samples; }

 private:
  struct Request {
    int frequencyHz = 0;
    std::int64_t startUs = 0;
    std::int64_t durationUs = 0;
  };
  static void callback(void* self, Uint8* stream, int length);
  void fill(float* out, int count);

  const ProgramClock& clock_;
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec obtained_{};
  bool subsystemStarted_ = false;

  // Single producer (game thread), single consumer (sound thread).
  static constexpr std::uint32_t ringSize = 32;
  std::array<Request, ringSize> ring_{};
  std::atomic<std::uint32_t> written_{0};
  std::atomic<std::uint32_t> read_{0};

  std::atomic<float> gain_{1.0f};

  // Sound thread only.
  SquareSynth synth_{audioSampleRate};
  float appliedGain_ = 1.0f;
  double bufferTimeUs_ = 0;  // program time of the first sample of the buffer being filled
  bool bufferTimeKnown_ = false;
  int lastCount_ = 0;
  double leadUs_ = 0;
  double nominalUsPerSample_ = 1e6 / audioSampleRate;
  double usPerSample_ = nominalUsPerSample_;
};

}  // namespace qx::sdl
