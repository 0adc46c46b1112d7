// The title screen: the picture from the title image file and the credit, then the menu.
#pragma once

namespace qx {

struct Game;

inline constexpr const char* titleFileName = "qxtitle.arr";

void showTitle(Game& game);

}  // namespace qx
