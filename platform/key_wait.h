// Which keys fit the moment: the kind of key wait the game is in, or play and whose turn it is.
#pragma once

namespace qx {

// What the game waits for now, so that a host can offer the keys that fit (the
// page's on-screen keys) and take keys only from the sources that may give
// them (platform/services/key_feed.h). Information only: nothing the game computes reads it.
enum class KeyWait {
  none = 0,              // no key wait and no play yet
  menuLetter = 1,        // the menu's letters: I or B
  playerCount = 2,       // the number of players, 1 or 2, in a field
  gameSpeed = 3,         // the game speed, a number in a field
  yesNo = 4,             // Y or N
  anyKey = 5,            // an instruction page or the winner's prompt: any key goes on
  onePlayer = 6,         // play with player 1's paddle keys
  twoPlayersFirst = 7,   // play with both players' keys, player 1's turn: only player 1's move a paddle
  twoPlayersSecond = 8,  // play with both players' keys, player 2's turn
};

inline constexpr bool isPlay(KeyWait kind) {
  return kind == KeyWait::onePlayer || kind == KeyWait::twoPlayersFirst || kind == KeyWait::twoPlayersSecond;
}

// The player whose paddle keys move a paddle now; 0 outside play.
inline constexpr int playerWhoMoves(KeyWait kind) {
  if (kind == KeyWait::twoPlayersSecond) return 2;
  return isPlay(kind) ? 1 : 0;
}

}  // namespace qx
