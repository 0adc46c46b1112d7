// The title screen: the picture from the title image file and the credit, then the menu.
#pragma once

#include <functional>

namespace qx {

struct Game;

inline constexpr const char* titleFileName = "qxtitle.arr";

// The picture from the title file and the credit, then the menu.
void showTitle(Game& game);
// The same title with the picture drawn by drawPicture, which may throw the
// file errors of the load (a test's way to meet every one of them).
void showTitle(Game& game, const std::function<void()>& drawPicture);

}  // namespace qx
