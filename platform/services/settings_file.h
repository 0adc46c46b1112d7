// Settings files: the game's plain "name = value" lines, read, and written back by editing them in place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// The most a settings file may hold; a longer one is not read (nor written over).
inline constexpr std::size_t settingsFileCapBytes = 64 * 1024;

// One line of a settings file that says something: a "name = value" line, or
// a line that is no such thing.
struct SettingsLine {
  int number = 0;  // from 1
  bool understood = false;
  std::string name;
  std::string value;
};

// The lines of text that are neither blank nor comments, in order. The
// format: lines end with LF or CR LF, and may be of any length; a UTF-8 byte
// order mark at the start is skipped; blanks (space, tab, CR, FF, VT) around
// names and values do not count, and a line that starts with them is a line
// of its own; a line whose first character is '#' or ';' is a comment, and so
// is the rest of a line from a '#' or ';' after a blank; the name is what
// stands before the first '=', and must not be empty.
std::vector<SettingsLine> readSettingsLines(std::string_view text);

// A setting's value to write, and the comment (lines without their "# ")
// that goes above it when it is added.
struct SettingsValue {
  std::string_view name;
  std::string value;
  std::string_view comment;
};

// text with the values in it: every line of a value's name gets the value in
// place of its own, the rest of the line and every other line (comments,
// names that are not values, lines not understood) staying as they are, in
// their order. A value that has no line is added at the end, after a blank
// line and its comment. An empty text starts with heading (comment lines,
// each without its "# "). Added lines end as the text's first line does.
// Every value reads back as it was written, but one that starts or ends with
// a blank or holds a '#' or ';' after a blank, which no line can hold.
std::string editSettingsText(std::string_view text, const std::vector<SettingsValue>& values, std::string_view heading);

}  // namespace qx
