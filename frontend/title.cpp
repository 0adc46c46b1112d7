// The title screen: the picture of the title image file, or the name in text, the credit, then the menu.
#include "frontend/title.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/game.h"
#include "frontend/menu.h"
#include "platform/files.h"

namespace qx {

namespace {

constexpr int pictureX = 0;
constexpr int pictureY = 10;

// No function-key event is acted on while it lives.
class EventHold {
 public:
  explicit EventHold(Platform& platform) : platform_(platform) { platform_.holdEvents(); }
  ~EventHold() { platform_.releaseEvents(); }
  EventHold(const EventHold&) = delete;
  EventHold& operator=(const EventHold&) = delete;

 private:
  Platform& platform_;
};

// The file errors after which the title goes on with its name in text.
bool titleRecoversFrom(int number) {
  return number == fileErrors::badFileName || number == fileErrors::deviceIoError || number == fileErrors::diskNotReady;
}

// The title buffer's bytes as the sprite words they hold, low byte first.
std::array<std::uint16_t, titleBufferBytes / 2> titleWords(const Game& game) {
  std::array<std::uint16_t, titleBufferBytes / 2> words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = static_cast<std::uint16_t>(game.titleBuffer[2 * i] | game.titleBuffer[2 * i + 1] << 8);
  }
  return words;
}

}  // namespace

void showTitle(Game& game) {
  showTitle(game, [&game] {
    game.platform.loadScreenImage(titleFileName, game.titleBuffer);
    const auto words = titleWords(game);
    game.platform.putSprite(pictureX, pictureY, words);
  });
}

void showTitle(Game& game, const std::function<void()>& drawPicture) {
  Platform& platform = game.platform;

  platform.checkPoint();
  platform.clearScreen();

  platform.checkPoint();
  try {
    drawPicture();
  } catch (const FileError& error) {
    const EventHold hold(platform);
    if (!titleRecoversFrom(error.number)) platform.stopWithError(error.number);
    platform.printAt(11, 16, "QUORVIX", true);
  }

  platform.checkPoint();
  platform.printAt(13, 19, "by", true);
  platform.printAt(14, 14, "Orin Halvek", true);

  platform.checkPoint();
  runMenu(game);
}

}  // namespace qx
