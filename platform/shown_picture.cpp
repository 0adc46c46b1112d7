// The picture shown last: the rows that change after it was shown, kept before they change.
#include "platform/shown_picture.h"

namespace qx {

void ShownPicture::show(GraphicsScreen& picture) {
  if (source_ != &picture) {
    detach();
    source_ = &picture;
    picture.setWatcher(this);
  }
  rowKept_.fill(false);
}

const GraphicsScreen& ShownPicture::picture() {
  if (source_ == nullptr) return kept_;
  for (int row = 0; row < screenHeight; ++row) {
    if (!rowKept_[static_cast<std::size_t>(row)]) kept_.copyRows(*source_, row, row);
  }
  detach();
  return kept_;
}

void ShownPicture::copyTo(GraphicsScreen& target) {
  if (source_ == nullptr) {
    target.copyRows(kept_, 0, screenHeight - 1);
    return;
  }
  // In runs of rows from the same place. When target is the source itself, its
  // rows that did not change are the picture already.
  int top = 0;
  while (top < screenHeight) {
    const bool kept = rowKept_[static_cast<std::size_t>(top)];
    int bottom = top;
    while (bottom + 1 < screenHeight && rowKept_[static_cast<std::size_t>(bottom + 1)] == kept) ++bottom;
    if (kept) {
      target.copyRows(kept_, top, bottom);
    } else if (&target != source_) {
      target.copyRows(*source_, top, bottom);
    }
    top = bottom + 1;
  }
}

void ShownPicture::keep(const GraphicsScreen& picture) {
  detach();
  kept_ = picture;
  rowKept_.fill(true);
}

void ShownPicture::rowsChanging(int top, int bottom) {
  for (int row = top; row <= bottom; ++row) {
    bool& kept = rowKept_[static_cast<std::size_t>(row)];
    if (kept) continue;
    kept_.copyRows(*source_, row, row);
    kept = true;
  }
}

void ShownPicture::detach() {
  if (source_ == nullptr) return;
  source_->setWatcher(nullptr);
  source_ = nullptr;
}

}  // namespace qx
