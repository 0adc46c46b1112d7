// The sound's level: the one curve from a volume setting to the tones' amplitude, for every host.
#pragma once

namespace qx {

// The amplitude, from 0 to 1, for a volume from 0 to 100: its square, which
// the ear hears as even steps (50 is a quarter of the amplitude, 12 dB down).
inline float volumeGain(int volume) {
  const float share = static_cast<float>(volume < 0 ? 0 : volume > 100 ? 100 : volume) / 100.0f;
  return share * share;
}

}  // namespace qx
