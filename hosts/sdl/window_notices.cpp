// The notices over the picture: what they say, until when, and their bands drawn in the adapter's font.
#include "hosts/sdl/window_notices.h"

#include <vector>

#include "hosts/sdl/notice_layout.h"

namespace qx::sdl {

namespace {

// A notice: white in the adapter's font on a black band, through which nothing of the game shows.
void drawNotice(SDL_Renderer* renderer, const NoticeDrawing& notice) {
  if (notice.lit.empty()) return;
  const SDL_Rect band{notice.band.x, notice.band.y, notice.band.w, notice.band.h};
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderFillRect(renderer, &band);
  std::vector<SDL_Rect> lit;
  lit.reserve(notice.lit.size());
  for (const Box& box : notice.lit) lit.push_back({box.x, box.y, box.w, box.h});
  SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
  SDL_RenderFillRects(renderer, lit.data(), static_cast<int>(lit.size()));
}

}  // namespace

bool WindowNotices::show(const std::string& text, std::int64_t untilRealUs, NoticePlace place) {
  notice_ = text;
  place_ = place;
  untilRealUs_ = untilRealUs;
  return true;
}

bool WindowNotices::clear() {
  if (notice_.empty()) return false;
  notice_.clear();
  untilRealUs_ = -1;
  return true;
}

bool WindowNotices::showPaused(const std::string& text) {
  if (text == pausedMessage_) return false;
  pausedMessage_ = text;
  return true;
}

bool WindowNotices::setFullScreenLine(const std::string& line) {
  if (line == fullScreenLine_) return false;
  fullScreenLine_ = line;
  return true;
}

void WindowNotices::draw(SDL_Renderer* renderer, const Box& box, bool fullScreen) const {
  const bool line = fullScreen && !fullScreenLine_.empty();
  if (!line && notice_.empty() && pausedMessage_.empty()) return;
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  if (!pausedMessage_.empty()) {
    // The whole picture dimmed, the message in its middle.
    const SDL_Rect picture{box.x, box.y, box.w, box.h};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 160);
    SDL_RenderFillRect(renderer, &picture);
    drawNotice(renderer, layOutNotice(pausedMessage_, box, NoticePlace::middle));
  }
  if (line) drawNotice(renderer, layOutNotice(fullScreenLine_, box, NoticePlace::top));
  if (!notice_.empty()) drawNotice(renderer, layOutNotice(notice_, box, place_));
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
}

}  // namespace qx::sdl
