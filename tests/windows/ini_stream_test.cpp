// The Windows build's ini_parse_stream (tools/windows/ini_stream.c) against the Linux library's
// on the same texts: the same calls of the handler, in the same order, and the same result.
#include <gtest/gtest.h>
#include <ini.h>

#include <cstring>
#include <string>
#include <vector>

// Feeds each sample text to both parsers through one string-backed line reader and one recording
// handler, then compares the return values and the recorded calls. Each run gets its own cursor
// and call list, so nothing carries over from one parser to the next. A second test holds the
// Windows parser to results written out by hand.
extern "C" int qx_windows_ini_parse_stream(ini_reader reader, void* stream, ini_handler handler, void* user);

namespace {

// The read position, moved on by nextLine; the string it points into must outlive the parse.
struct Text {
  const char* at;
};

// fgets over a string.
char* nextLine(char* into, int size, void* stream) {
  auto& text = *static_cast<Text*>(stream);
  if (*text.at == '\0') return nullptr;
  // As with fgets, the newline is kept when it fits and a longer line comes in pieces: with size
  // 5, "abcdef" and a newline give "abcd", then "ef" and the newline.
  int length = 0;
  while (length < size - 1 && text.at[length] != '\0' && text.at[length] != '\n') ++length;
  if (length < size - 1 && text.at[length] == '\n') ++length;
  std::memcpy(into, text.at, static_cast<std::size_t>(length));
  into[length] = '\0';
  text.at += length;
  return into;
}

struct Calls {
  std::vector<std::string> seen;
  const char* refuse = nullptr;  // a name whose setting the handler refuses
};

// Notes the call before deciding, so a refused setting is in the list too; returning 0 tells the
// parser that the handler refused it.
int record(void* user, const char* section, const char* name, const char* value) {
  auto& calls = *static_cast<Calls*>(user);
  calls.seen.push_back(std::string(section) + "|" + name + "|" + value);
  return calls.refuse == nullptr || std::strcmp(name, calls.refuse) != 0;
}

struct Parsed {
  int result;
  std::vector<std::string> seen;
};

Parsed parse(int (*parser)(ini_reader, void*, ini_handler, void*), const std::string& input, const char* refuse) {
  Text text{input.c_str()};
  Calls calls;
  calls.refuse = refuse;
  const int result = parser(&nextLine, &text, &record, &calls);
  return {result, calls.seen};
}

TEST(WindowsIniStream, ReadsAsTheLinuxLibraryDoes) {
  const std::string longLine = "name = " + std::string(300, 'x') + "\n";
  const struct {
    const char* what;
    std::string text;
    const char* refuse;
  } cases[] = {
      {"settings as the window writes them",
       "# comment\n\nfullscreen = off\nwindow_width = 960\nscaling = sharp ; inline\nvolume=100\n", nullptr},
      {"sections and names with blanks", "[window]\n  size  =  1 2  \n[sound]\nmute: on\n", nullptr},
      {"a byte order mark and Windows line ends", "\xEF\xBB\xBFvolume = 5\r\nmute = off\r\n", nullptr},
      {"comments: line, inline after a blank, not inline without one", "; a\n# b\nkey = a;b\nkey2 = a ;b\nkey3 = #x\n",
       nullptr},
      {"an indented line goes on with the value", "key = first\n  second\nother = 1\n", nullptr},
      {"bad lines: no '=', an open section; the first is named", "ok = 1\njust words\n[open\nlater = 2\n", nullptr},
      {"a refused setting is the error's line", "a = 1\nb = 2\nc = 3\n", "b"},
      {"a long line, split where the reader splits it", longLine + "after = 1\n", nullptr},
      {"a long section and name, cut", "[" + std::string(80, 's') + "]\n" + std::string(80, 'n') + " = v\n", nullptr},
      {"empty", "", nullptr},
  };
  for (const auto& c : cases) {
    // Names the case in a failure's output; the EXPECT checks let the remaining cases run.
    SCOPED_TRACE(c.what);
    const Parsed library = parse(&ini_parse_stream, c.text, c.refuse);
    const Parsed windows = parse(&qx_windows_ini_parse_stream, c.text, c.refuse);
    EXPECT_EQ(windows.result, library.result);
    EXPECT_EQ(windows.seen, library.seen);
  }
}

TEST(WindowsIniStream, NamesTheFirstBadLine) {
  // The comparison above holds only if the library does what the settings rely on.
  const Parsed parsed = parse(&qx_windows_ini_parse_stream, "a = 1\nnonsense\nb = 2\n[x\n", nullptr);
  EXPECT_EQ(parsed.result, 2);
  EXPECT_EQ(parsed.seen, (std::vector<std::string>{"|a|1", "|b|2"}));
}

}  // namespace
