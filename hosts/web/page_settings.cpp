// The settings table and the sound's level curve for the page's script (page.js), from the platform.
#include <emscripten.h>

#include <cstring>
#include <string>

#include "platform/services/own_keys.h"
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

namespace {
char ownKeysText[64];
}  // namespace

// A player's own keys for the page's Help: the words go into this buffer, and
// qx_own_keys_read leaves there the words as the settings write them (1), or
// what is wrong with them (0).
EMSCRIPTEN_KEEPALIVE char* qx_own_keys_buffer() { return ownKeysText; }

EMSCRIPTEN_KEEPALIVE int qx_own_keys_read() {
  qx::PaddleKeyStrings keys;
  std::string written;
  std::string why;
  const bool read = qx::readOwnKeys(ownKeysText, keys, written, why);
  const std::string& out = read ? written : why;
  std::strncpy(ownKeysText, out.c_str(), sizeof ownKeysText - 1);
  ownKeysText[sizeof ownKeysText - 1] = '\0';
  return read ? 1 : 0;
}

}  // extern "C"
