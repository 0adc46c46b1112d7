/* ini_parse_stream of inih's interface (/usr/include/ini.h) for the Windows build, where no
 * inih built for Windows is at hand: the same reading, line by line, with the header's
 * default options (';' and '#' start a comment line, ';' after a blank an inline comment,
 * indented lines continue the value before them, a UTF-8 byte order mark is skipped, lines
 * of at most INI_MAX_LINE bytes, every line read and the first bad one's number returned).
 * tests/windows/ini_stream_test.cpp holds it to the Linux library on the same texts. */
#include <ctype.h>
#include <string.h>

#include "ini.h"

#ifndef QX_INI_PARSE_STREAM
#define QX_INI_PARSE_STREAM ini_parse_stream
#endif

enum { sectionBytes = 50, nameBytes = 50 };

static char* skipBlanks(char* s) {
  while (*s != '\0' && isspace((unsigned char)*s)) ++s;
  return s;
}

static char* cutTrailingBlanks(char* s) {
  char* end = s + strlen(s);
  while (end > s && isspace((unsigned char)end[-1])) *--end = '\0';
  return s;
}

/* The first of chars (any when chars is NULL) or of an inline comment after a blank, or the end. */
static char* findCharsOrComment(char* s, const char* chars) {
  int afterBlank = 0;
  while (*s != '\0' && (chars == NULL || strchr(chars, *s) == NULL) &&
         !(afterBlank && strchr(INI_INLINE_COMMENT_PREFIXES, *s) != NULL)) {
    afterBlank = isspace((unsigned char)*s);
    ++s;
  }
  return s;
}

static void copyCut(char* into, const char* from, size_t size) {
  size_t length = strlen(from);
  if (length > size - 1) length = size - 1;
  memcpy(into, from, length);
  into[length] = '\0';
}

int QX_INI_PARSE_STREAM(ini_reader reader, void* stream, ini_handler handler, void* user) {
  char line[INI_MAX_LINE];
  char section[sectionBytes] = "";
  char previousName[nameBytes] = "";
  int lineNumber = 0;
  int error = 0;
  while (reader(line, (int)sizeof line, stream) != NULL) {
    ++lineNumber;
    char* start = line;
    if (INI_ALLOW_BOM && lineNumber == 1 && (unsigned char)start[0] == 0xEF && (unsigned char)start[1] == 0xBB &&
        (unsigned char)start[2] == 0xBF) {
      start += 3;
    }
    start = skipBlanks(cutTrailingBlanks(start));
    if (strchr(INI_START_COMMENT_PREFIXES, *start) != NULL) continue; /* a comment, or an empty line */
    if (INI_ALLOW_MULTILINE && previousName[0] != '\0' && *start != '\0' && start > line) {
      /* An indented line goes on with the value of the name before it. */
      char* end = findCharsOrComment(start, NULL);
      *end = '\0';
      cutTrailingBlanks(start);
      if (!handler(user, section, previousName, start) && error == 0) error = lineNumber;
    } else if (*start == '[') {
      char* end = findCharsOrComment(start + 1, "]");
      if (*end == ']') {
        *end = '\0';
        copyCut(section, start + 1, sizeof section);
        previousName[0] = '\0';
      } else if (error == 0) {
        error = lineNumber;
      }
    } else {
      char* end = findCharsOrComment(start, "=:");
      if (*end != '=' && *end != ':') {
        if (error == 0) error = lineNumber;
        continue;
      }
      *end = '\0';
      const char* name = cutTrailingBlanks(start);
      char* value = end + 1;
      end = findCharsOrComment(value, NULL);
      *end = '\0';
      value = cutTrailingBlanks(skipBlanks(value));
      copyCut(previousName, name, sizeof previousName);
      if (!handler(user, section, name, value) && error == 0) error = lineNumber;
    }
  }
  return error;
}
