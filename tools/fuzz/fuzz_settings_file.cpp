// libFuzzer target: the settings file's reader and writer on arbitrary text, and the table's values.
//
// Beyond what the sanitizers catch, it stops on a line read with blanks around
// its name or value or a comment left in its value, on a value the table takes
// that does not read back as itself, and on an edit that does not read back
// with the values written, changes a line it should not, or drops one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/settings_file.h"
#include "platform/services/settings_table.h"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "fuzz_settings_file: %s\n", what);
  std::abort();
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

void checkLines(const std::vector<qx::SettingsLine>& lines) {
  int last = 0;
  for (const qx::SettingsLine& line : lines) {
    if (line.number <= last) fail("line numbers out of order");
    last = line.number;
    if (!line.understood) continue;
    if (line.name.empty()) fail("a setting without a name");
    if (isBlank(line.name.front()) || isBlank(line.name.back())) fail("blanks around a name");
    if (!line.value.empty() && (isBlank(line.value.front()) || isBlank(line.value.back()))) {
      fail("blanks around a value");
    }
    for (std::size_t i = 1; i < line.value.size(); ++i) {
      if ((line.value[i] == '#' || line.value[i] == ';') && isBlank(line.value[i - 1])) fail("a comment in a value");
    }
  }
}

// The lines that are not the edited names', as "number name value" (or "number ?").
std::vector<std::string> othersOf(const std::vector<qx::SettingsLine>& lines) {
  std::vector<std::string> out;
  for (const qx::SettingsLine& line : lines) {
    if (line.understood && (line.name == "volume" || line.name == "screenshot_folder" || line.name == "mute")) {
      continue;
    }
    out.push_back(std::to_string(line.number) + (line.understood ? " " + line.name + " " + line.value : " ?"));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > qx::settingsFileCapBytes) return 0;  // never read
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<qx::SettingsLine> lines = qx::readSettingsLines(text);
  checkLines(lines);

  // Every value through every setting of the table: one taken reads back as itself.
  for (const qx::SettingsLine& line : lines) {
    if (!line.understood) continue;
    for (const qx::Setting& setting : qx::settingsTable) {
      std::string value;
      if (!qx::readSettingValue(setting, line.value, value)) continue;
      std::string again;
      if (!qx::readSettingValue(setting, value, again) || again != value) fail("a value does not read back as itself");
    }
  }

  // Values written into the text: every line of their names reads back with them, and the rest stays.
  const std::vector<qx::SettingsValue> values = {
      {"volume", "35", "The volume."}, {"screenshot_folder", ";shots", "Where."}, {"mute", "on", "No sound."}};
  const std::string edited = qx::editSettingsText(text, values, "Heading.\n\nTwo.");
  const std::vector<qx::SettingsLine> after = qx::readSettingsLines(edited);
  checkLines(after);
  int found[3] = {0, 0, 0};
  for (const qx::SettingsLine& line : after) {
    if (!line.understood) continue;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (line.name != values[i].name) continue;
      if (line.value != values[i].value) fail("a written value reads back otherwise");
      ++found[i];
    }
  }
  for (const int count : found) {
    if (count == 0) fail("a written value is not there");
  }
  std::vector<std::string> before = othersOf(lines);
  std::vector<std::string> kept = othersOf(after);
  if (kept.size() < before.size()) fail("a line was dropped");
  kept.resize(before.size());
  if (kept != before) fail("a line that is not a written value's changed");
  return 0;
}
