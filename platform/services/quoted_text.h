// Text from outside (a script's line, a settings file's value) quoted for a message, cut short and made printable.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qx {

// The most bytes of outside text that a message quotes.
inline constexpr std::size_t maxQuotedBytes = 80;

// text between two marks: at most maxQuotedBytes of it ("..." after the
// closing mark says it was cut), every byte outside printable ASCII, and the
// backslash, written as \xHH.
std::string quotedText(std::string_view text, char mark = '\'');

}  // namespace qx
