#pragma once
// A screen saver's preview: its picture shown 1:1 inside a window of another program (the
// desktop's screen-saver settings) for as long as that window lives.
#include <cstdint>
#include <vector>

namespace mv {

// Top row first, 3 bytes per pixel in red, green, blue order.
struct PreviewImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;
};

enum class PreviewEnd : uint8_t {
  closed,     // the window was shown until the desktop's window went away
  no_window,  // the handle names no window: nothing was shown
  failed,     // no display to show it on
};

class PreviewHost {
 public:
  virtual ~PreviewHost() = default;
  // Draws `image` at the top left of a child of the desktop window `parent` and returns once
  // `parent` is gone.
  virtual PreviewEnd show_until_closed(uint64_t parent, const PreviewImage& image) = 0;
};

// The twin for runs without a desktop: keeps the picture for a caller to compare and returns
// at once, as if the window had been closed.
class PicturePreviewHost final : public PreviewHost {
 public:
  PreviewEnd show_until_closed(uint64_t parent, const PreviewImage& image) override {
    shown_parent = parent;
    shown = image;
    return PreviewEnd::closed;
  }
  uint64_t shown_parent = 0;
  PreviewImage shown;
};

// Xlib on the display named by DISPLAY: a child window the size of the parent, following its
// size, redrawn on exposure.
class X11PreviewHost final : public PreviewHost {
 public:
  PreviewEnd show_until_closed(uint64_t parent, const PreviewImage& image) override;
};

}  // namespace mv
