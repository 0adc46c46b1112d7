// Reading a shot back into colour numbers, and numbers out of a state file.
#include "hosts/headless/tests/shot_reader.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <cmath>
#include <cstdlib>

#include "platform/palette.h"

namespace qx::test {

// Searches the text for the quoted name directly followed by its colon, at whatever depth, without
// parsing the JSON; a value such as true or a quoted word reads as 0, not NaN.
double jsonNumber(const std::string& json, const std::string& field) {
  const std::string key = "\"" + field + "\":";
  const std::size_t at = json.find(key);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(json.c_str() + at + key.size(), nullptr);
}

std::vector<std::uint8_t> readShot(const std::string& path) {
  int width = 0;
  int height = 0;
  int channels = 0;
  // Three channels are asked for whatever the file holds, so pixel i starts at byte 3 * i.
  unsigned char* rgb = stbi_load(path.c_str(), &width, &height, &channels, 3);
  if (rgb == nullptr) return {};
  std::vector<std::uint8_t> colours;
  for (int i = 0; i < width * height; ++i) {
    // Stays 255 when no palette entry matches exactly; of equal entries the last wins.
    std::uint8_t colour = 255;
    for (std::uint8_t c = 0; c < palette.size(); ++c) {
      const Rgb& p = palette[c];
      if (rgb[3 * i] == p.red && rgb[3 * i + 1] == p.green && rgb[3 * i + 2] == p.blue) colour = c;
    }
    colours.push_back(colour);
  }
  stbi_image_free(rgb);
  return colours;
}

}  // namespace qx::test
