// The options screen (game speed, score reset) and the field in which every answer is typed.
#include "input/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/flow.h"
#include "core/game.h"
#include "platform/keyboard.h"

namespace qx {

namespace {

constexpr int speedRow = 12;
constexpr int speedFieldColumn = 31;
constexpr int speedFieldCells = 2;
constexpr float slowestSpeed = 15;
constexpr float delayTurnsPerSpeed = 12;

// The shaded block of the adapter's character set that marks an empty cell.
constexpr char fieldCell = static_cast<char>(178);

// Where a one-character key stands in answers, counting from 1; 0 when it is
// not among them (a key without a character never is).
int answerPosition(const std::string& key, std::string_view answers) {
  if (key.size() != 1) return 0;
  const auto at = answers.find(key[0]);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the text a character at a time with the blanks left out.
class NumberReader {
 public:
  explicit NumberReader(std::string_view text) : text_(text) {}

  char peek() {
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
    return at_ < text_.size() ? text_[at_] : '\0';
  }
  void take() { ++at_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

void runOptions(Game& game) {
  Platform& platform = game.platform;

  platform.checkPoint();
  platform.clearScreen();

  platform.checkPoint();
  platform.printAt(speedRow, 7, "What game speed (0-15)? ", true);
  platform.printAt(13, 7, "(15 is the slowest)", true);

  float speed = 0;
  do {
    platform.checkPoint();
    platform.printAt(speedRow, speedFieldColumn, "", false);
    speed = numericValue(readField(game, speedFieldCells, KeyWait::gameSpeed));
    platform.checkPoint();
  } while (speed < 0 || speed > slowestSpeed);

  platform.checkPoint();
  game.state.delayCount = speed * delayTurnsPerSpeed;

  platform.checkPoint();
  if (game.state.optionsSpeedOnly) return;

  platform.checkPoint();
  platform.printAt(15, 9, "Reset scores (y/n)? ", false);

  int answer = 0;
  while (answer == 0) {
    game.state.lastKey = platform.waitForKey(KeyWait::yesNo);
    answer = answerPosition(game.state.lastKey, "YyNn");
  }

  platform.checkPoint();
  if (answer >= 3) {
    // The scores stay; the play screen is drawn again on a blank screen.
    platform.clearScreen();
    enterFlowPoint(FlowPoint::setUpPlayScreen);
  }
  enterFlowPoint(FlowPoint::startGame);
}

std::string readField(Game& game, int length, KeyWait kind) {
  Platform& platform = game.platform;
  const auto cells = static_cast<std::size_t>(length);

  platform.checkPoint();
  platform.setCursorVisible(true);

  platform.checkPoint();
  platform.print(std::string(cells, fieldCell), false);
  for (int i = 0; i < length; ++i) platform.moveCursorLeft();

  platform.checkPoint();
  std::string text;

  while (text.size() < cells) {
    std::string key = platform.waitForKey(kind);
    const bool cursorLeft = key.size() == 2 && key[0] == '\0' && key[1] == keys::cursorLeftScan;
    int code = static_cast<unsigned char>(key[0]);
    if (code >= 'a' && code <= 'z') {
      code -= 32;
      key = std::string(1, static_cast<char>(code));
    }

    if (code == keys::enter) break;
    if (cursorLeft || code == keys::backspace) {
      platform.checkPoint();
      if (!text.empty()) {
        platform.moveCursorLeft();
        platform.print(std::string(1, fieldCell), false);
        platform.moveCursorLeft();
        text.pop_back();
      }
      continue;
    }
    const bool accepted = (code >= 1 && code <= 7) || (code >= 14 && code <= 27) || code >= 32;
    if (accepted) {
      platform.print(key, false);
      text += key;
    }
  }

  platform.checkPoint();
  platform.setCursorVisible(false);
  platform.print(std::string(cells - text.size(), ' '), false);
  return text;
}

float numericValue(std::string_view text) {
  NumberReader reader(text);

  bool negative = false;
  if (reader.peek() == '+' || reader.peek() == '-') {
    negative = reader.peek() == '-';
    reader.take();
  }

  // The mantissa as "digits.digits" and the exponent as "e-digits", for a
  // parser that rounds to the nearest float. magnitude is the power of ten of
  // the first significant digit, plus one, before the exponent.
  std::string number;
  bool anyDigit = false;
  bool pointSeen = false;
  bool significant = false;
  long magnitude = 0;
  for (;;) {
    const char c = reader.peek();
    if (isDigit(c)) {
      number += c;
      anyDigit = true;
      if (c != '0') significant = true;
      if (!pointSeen && significant) ++magnitude;
      if (pointSeen && !significant) --magnitude;
    } else if (c == '.' && !pointSeen) {
      number += c;
      pointSeen = true;
    } else {
      break;
    }
    reader.take();
  }
  if (!anyDigit) return 0;

  const char marker = reader.peek();
  if (marker == 'E' || marker == 'e' || marker == 'D' || marker == 'd') {
    reader.take();
    bool exponentNegative = false;
    if (reader.peek() == '+' || reader.peek() == '-') {
      exponentNegative = reader.peek() == '-';
      reader.take();
    }
    std::string digits;
    while (isDigit(reader.peek())) {
      digits += reader.peek();
      reader.take();
    }
    if (!digits.empty()) {
      number += exponentNegative ? "e-" : "e";
      number += digits;
      // Far past the range of a float; saturate rather than overflow.
      long exponent = 0;
      for (const char d : digits) exponent = std::min(exponent * 10 + (d - '0'), 100000L);
      magnitude += exponentNegative ? -exponent : exponent;
    }
  }

  // strtof rather than from_chars: the page's C++ library has no float from_chars.
  // The program never sets a locale, so the point is the decimal point.
  errno = 0;
  float value = std::strtof(number.c_str(), nullptr);
  if (errno == ERANGE) {
    // Too small becomes 0; too large the largest float, which no prompt accepts.
    value = magnitude > 0 ? std::numeric_limits<float>::max() : 0.0F;
  }
  return negative ? -value : value;
}

}  // namespace qx
