// Quoting outside text for messages.
#include "platform/services/quoted_text.h"

namespace qx {

// Cuts the text first and then walks it byte by byte, so the limit counts bytes taken in; an
// escaped byte becomes four characters of the result.
std::string quotedText(std::string_view text, char mark) {
  const bool cut = text.size() > maxQuotedBytes;
  if (cut) text = text.substr(0, maxQuotedBytes);
  std::string quoted(1, mark);
  for (const char c : text) {
    // Unsigned, since a negative char would index outside hex; 0xE9 gives digits 14 and 9, so
    // \xe9.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      quoted += c;
    } else {
      static const char hex[] = "0123456789abcdef";
      quoted += "\\x";
      quoted += hex[byte >> 4];
      quoted += hex[byte & 15];
    }
  }
  quoted += mark;
  if (cut) quoted += "...";
  return quoted;
}

}  // namespace qx
