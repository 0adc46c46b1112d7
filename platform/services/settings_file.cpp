// The settings file's one reader and writer, for every build.
#include "platform/services/settings_file.h"

namespace qx {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Every blank, so that a line that starts with one is a line of its own like any other.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

bool startsComment(char c) { return c == '#' || c == ';'; }

// Where one line's parts are, as offsets into the line (its break left out).
struct LineParts {
  enum class Kind { nothing = 0, setting = 1, notUnderstood = 2 } kind = Kind::nothing;
  std::size_t nameBegin = 0;
  std::size_t nameEnd = 0;
  std::size_t equals = 0;
  std::size_t valueBegin = 0;
  std::size_t valueEnd = 0;
};

LineParts partsOf(std::string_view line) {
  LineParts parts;
  std::size_t begin = 0;
  while (begin < line.size() && isBlank(line[begin])) ++begin;
  if (begin == line.size() || startsComment(line[begin])) return parts;
  // The line's end: before an inline comment (a '#' or ';' after a blank), without trailing blanks.
  std::size_t end = begin;
  while (end < line.size() && !(startsComment(line[end]) && end > begin && isBlank(line[end - 1]))) ++end;
  while (end > begin && isBlank(line[end - 1])) --end;
  const std::size_t equals = line.substr(0, end).find('=', begin);
  parts.kind = LineParts::Kind::notUnderstood;
  if (equals == std::string_view::npos) return parts;
  parts.nameBegin = begin;
  parts.nameEnd = equals;
  parts.equals = equals;
  while (parts.nameEnd > begin && isBlank(line[parts.nameEnd - 1])) --parts.nameEnd;
  if (parts.nameEnd == begin) return parts;
  parts.valueBegin = equals + 1;
  while (parts.valueBegin < end && isBlank(line[parts.valueBegin])) ++parts.valueBegin;
  parts.valueEnd = end < parts.valueBegin ? parts.valueBegin : end;
  parts.kind = LineParts::Kind::setting;
  return parts;
}

// Calls each(number, line, parts) for every line of text (its break left out).
template <typename Each>
void forEachLine(std::string_view text, Each each) {
  if (text.substr(0, byteOrderMark.size()) == byteOrderMark) text.remove_prefix(byteOrderMark.size());
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(++number, line, partsOf(line));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

void appendComment(std::string& out, std::string_view comment, std::string_view lineEnd) {
  while (!comment.empty()) {
    const std::size_t end = comment.find('\n');
    const std::string_view line = comment.substr(0, end);
    out += line.empty() ? "#" : "# ";
    out += line;
    out += lineEnd;
    comment.remove_prefix(end == std::string_view::npos ? comment.size() : end + 1);
  }
}

}  // namespace

std::vector<SettingsLine> readSettingsLines(std::string_view text) {
  std::vector<SettingsLine> lines;
  forEachLine(text, [&lines](int number, std::string_view line, const LineParts& parts) {
    if (parts.kind == LineParts::Kind::nothing) return;
    SettingsLine read;
    read.number = number;
    read.understood = parts.kind == LineParts::Kind::setting;
    if (read.understood) {
      read.name = line.substr(parts.nameBegin, parts.nameEnd - parts.nameBegin);
      read.value = line.substr(parts.valueBegin, parts.valueEnd - parts.valueBegin);
    }
    lines.push_back(std::move(read));
  });
  return lines;
}

std::string editSettingsText(std::string_view text, const std::vector<SettingsValue>& values,
                             std::string_view heading) {
  const std::size_t firstBreak = text.find('\n');
  const std::string_view lineEnd =
      firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r' ? "\r\n" : "\n";
  std::string out;
  out.reserve(text.size() + 256);
  std::vector<bool> found(values.size(), false);
  const char* at = text.data();  // what is copied up to
  forEachLine(text, [&](int, std::string_view line, const LineParts& parts) {
    if (parts.kind != LineParts::Kind::setting) return;
    const std::string_view name = line.substr(parts.nameBegin, parts.nameEnd - parts.nameBegin);
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (values[i].name != name) continue;
      found[i] = true;
      std::size_t begin = parts.valueBegin;
      std::size_t end = parts.valueEnd;
      const bool wasEmpty = begin == end;
      if (wasEmpty) {
        while (begin < line.size() && isBlank(line[begin])) ++begin;
        end = begin;
      }
      const std::string& value = values[i].value;
      // A value that starts as a comment does follows the '=' at once, as it would not be read after a blank.
      const bool commentLike = !value.empty() && startsComment(value.front());
      if (commentLike) begin = parts.equals + 1;
      out.append(at, line.data() + begin);
      // A value where there was none gets a blank after the '=' and before a
      // comment that follows it.
      const bool spaced = wasEmpty && !value.empty();
      if (spaced && !commentLike && line[begin - 1] == '=') out += ' ';
      out += value;
      if (spaced && end < line.size()) out += ' ';
      at = line.data() + end;
      break;
    }
  });
  out.append(at, text.data() + text.size());
  if (text.empty()) appendComment(out, heading, lineEnd);
  bool ended = out.empty() || out.back() == '\n';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (found[i]) continue;
    if (!ended) out += lineEnd;
    ended = true;
    out += lineEnd;
    appendComment(out, values[i].comment, lineEnd);
    out += values[i].name;
    const std::string& value = values[i].value;
    out += !value.empty() && startsComment(value.front()) ? " =" : " = ";
    out += value;
    out += lineEnd;
  }
  return out;
}

}  // namespace qx
