// The settings table and the sound's level curve for the page's script (page.js), from the platform.
#include <emscripten.h>

#include "platform/services/settings_table.h"
#include "platform/services/sound_level.h"

extern "C" {

// The page's settings of the table, as JSON (platform/services/settings_table.h).
EMSCRIPTEN_KEEPALIVE const char* qx_settings_table() {
  static constexpr auto json = qx::settingsTableJsonText<qx::SettingHosts::page>();
  return json.data();
}

// The tones' amplitude, from 0 to 1, for a volume.
EMSCRIPTEN_KEEPALIVE double qx_volume_gain(int volume) { return qx::volumeGain(volume); }

}  // extern "C"
