// The picture the host was shown last, kept without copying every picture whole.
#pragma once

#include <array>

#include "platform/screen.h"

namespace qx {

// Keeps the picture shown last as it was shown. While the screen it was shown
// from is still there, only the rows that change on it afterwards are copied,
// just before they change; the whole picture is put together when it is asked
// for (a shot, a flash that must bring it back).
class ShownPicture final : private RowWatcher {
 public:
  ShownPicture() = default;
  ShownPicture(const ShownPicture&) = delete;
  ShownPicture& operator=(const ShownPicture&) = delete;
  ~ShownPicture() { detach(); }

  // The host is shown picture now, as it stands.
  void show(GraphicsScreen& picture);
  // The picture shown last.
  const GraphicsScreen& picture();
  // Copy the pixels of the picture shown last into target.
  void copyTo(GraphicsScreen& target);
  // The picture shown last is this one, a copy kept whole.
  void keep(const GraphicsScreen& picture);

 private:
  void rowsChanging(int top, int bottom) override;
  void detach();

  // Where the picture was shown from, while it is still watched; nullptr once
  // kept_ holds all of the picture.
  GraphicsScreen* source_ = nullptr;
  // The rows of the picture that source_ no longer has (all of them without a source).
  GraphicsScreen kept_;
  std::array<bool, screenHeight> rowKept_{};
};

}  // namespace qx
