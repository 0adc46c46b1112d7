// The sound of the window host: SDL's audio callback thread playing the tone generator.
#pragma once

#include <SDL_audio.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "hosts/sdl/program_clock.h"
#include "platform/services/sound_level.h"
#include "platform/services/tone_synth.h"

namespace qx::sdl {

inline constexpr int audioSampleRate = 48000;
inline constexpr int audioBufferSamples = 256;  // 5.3 ms

// Tones in program time, handed to the sound thread without a lock. The
// sound thread places each tone by program time (startUs) and keeps its
// length (durationUs) exactly; a tone that starts where the last one ends
// follows it without a gap (TonePlacer).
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

  // From the game thread, as program time passes: once no tone has been due
  // for a moment, the device's thread is held (it no longer wakes for every
  // buffer of silence) until the next tone.
  void idle(std::int64_t nowUs);
  bool held() const { return held_; }

  // From the game thread: from program time atUs the square wave is played at
  // this level, 0 (silent) to 1 (as made); its shape stays the same. The
  // change glides in over the moment before atUs, without a click, so a tone
  // that starts at atUs or later is played wholly at the new level.
  void setGain(float gain, std::int64_t atUs);

  // The device's format, once open.
  int sampleRate() const { return obtained_.freq; }
  int bufferSamples() const { return obtained_.samples; }

 private:
  // A tone, or a change of level (isGain) from startUs on.
  struct Request {
    int frequencyHz = 0;
    std::int64_t startUs = 0;
    std::int64_t durationUs = 0;
    bool isGain = false;
    float gain = 1.0f;
  };
  static void callback(void* self, Uint8* stream, int length);
  void fill(float* out, int count);
  bool push(const Request& request);
  // Scale the rendered buffer that starts at sample first by the level, following the change due.
  void applyGain(float* out, int count, std::int64_t first);

  const ProgramClock& clock_;
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec obtained_{};
  bool subsystemStarted_ = false;

  // Single producer (game thread), single consumer (sound thread).
  static constexpr std::uint32_t ringSize = 32;
  std::array<Request, ringSize> ring_{};
  std::atomic<std::uint32_t> written_{0};
  std::atomic<std::uint32_t> read_{0};

  // The latest level asked for, taken at once when the ring had no room for its change.
  std::atomic<float> gain_{1.0f};
  std::atomic<bool> gainDropped_{false};

  // Game thread only: the device's thread held (its lock taken) while no tone is due, and the
  // program time of the last tone's end.
  bool held_ = false;
  std::int64_t soundsUntilUs_ = 0;
  // Set when the device's thread goes on after being held: the buffers' program time is found anew.
  std::atomic<bool> resumed_{false};

  // Sound thread only.
  TonePlacer tones_{audioSampleRate, audioBufferSamples};
  float appliedGain_ = 1.0f;
  // The change of level still to come: it glides in over the samples up to changeSample_.
  bool changeDue_ = false;
  float changeGain_ = 1.0f;
  std::int64_t changeSample_ = 0;
};

}  // namespace qx::sdl
