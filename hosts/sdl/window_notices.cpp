// The notices over the picture: what they say, until when, and their bands drawn in the adapter's font.
#include "hosts/sdl/window_notices.h"

#include <algorithm>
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

// The seek bar: a dark band, the track grey and white up to the moment shown, a
// yellow mark at each serve, and a white knob at the moment.
void drawSeekBar(SDL_Renderer* renderer, const Box& bar, double at, const std::vector<double>& marks) {
  const auto xAt = [&bar](double share) { return bar.x + static_cast<int>(std::clamp(share, 0.0, 1.0) * bar.w); };
  const SDL_Rect band{bar.x - bar.h / 2, bar.y, bar.w + bar.h, bar.h};
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 200);
  SDL_RenderFillRect(renderer, &band);
  const int trackH = std::max(2, bar.h / 4);
  const int trackY = bar.y + (bar.h - trackH) / 2;
  const SDL_Rect track{bar.x, trackY, bar.w, trackH};
  SDL_SetRenderDrawColor(renderer, 110, 110, 110, 255);
  SDL_RenderFillRect(renderer, &track);
  const SDL_Rect done{bar.x, trackY, xAt(at) - bar.x, trackH};
  SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
  SDL_RenderFillRect(renderer, &done);
  std::vector<SDL_Rect> ticks;
  const int tickW = std::max(1, bar.h / 8);
  for (const double mark : marks) ticks.push_back({xAt(mark) - tickW / 2, bar.y + bar.h / 6, tickW, bar.h * 2 / 3});
  SDL_SetRenderDrawColor(renderer, 255, 213, 74, 255);
  SDL_RenderFillRects(renderer, ticks.data(), static_cast<int>(ticks.size()));
  const SDL_Rect knob{xAt(at) - bar.h / 3, bar.y + bar.h / 6, bar.h * 2 / 3, bar.h * 2 / 3};
  SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
  SDL_RenderFillRect(renderer, &knob);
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

bool WindowNotices::setSeekBar(bool shown, double at, const std::vector<double>& marks) {
  if (shown == seekShown_ && (!shown || (at == seekAt_ && marks.size() == seekMarks_.size()))) return false;
  seekShown_ = shown;
  seekAt_ = at;
  seekMarks_ = marks;
  return true;
}

bool WindowNotices::setFullScreenLine(const std::string& line) {
  if (line == fullScreenLine_) return false;
  fullScreenLine_ = line;
  return true;
}

void WindowNotices::draw(SDL_Renderer* renderer, const Box& box, bool fullScreen) const {
  const bool line = fullScreen && !fullScreenLine_.empty();
  if (!line && notice_.empty() && pausedMessage_.empty() && !seekShown_) return;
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
  // The seek bar over everything: it is what the pointer is on.
  if (seekShown_) drawSeekBar(renderer, seekBarBox(box), seekAt_, seekMarks_);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
}

}  // namespace qx::sdl
