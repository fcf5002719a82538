#pragma once
// Getting a window's picture onto the screen. The engine hands over its 32-bit pixels (blue,
// green, red, alpha; rows stored bottom-up) and the rectangles that changed.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mv {

// The two ways a window can be drawn: straight into the window's own surface, updating only
// the changed rectangles, or through an accelerated renderer with a streaming texture that is
// drawn whole every time.
enum class PresentPath : uint8_t { surface, renderer };

// A picture in the engine's pixel format: width * 4 bytes per row, row 0 at the bottom.
struct BottomUpImage {
  const uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

// One copy: `width` x `height` pixels from the image, whose lowest row is `source_row` counted
// from the bottom of the buffer, to (`x`, `y`) in the window's game coordinates (top-left
// origin). The presenter clips both sides.
struct PresentRect {
  int32_t x = 0, y = 0;
  int32_t source_x = 0, source_row = 0;
  int32_t width = 0, height = 0;
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual PresentPath path() const = 0;
  // Copies the rectangles of `image` to the window and shows them. false when the window
  // could not be drawn this time (the next present tries again).
  virtual bool present(const BottomUpImage& image, const PresentRect* rects, size_t count) = 0;
  // Paints the whole window black.
  virtual void clear_black() = 0;
  // Shows again what was last presented (after the window was uncovered or resized).
  virtual void refresh() = 0;
  // What the window shows, at its own pixel size (top-down, BGRA): a check for tests and
  // tools. false when the path cannot read it back.
  virtual bool read_back(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height) {
    (void)pixels, (void)width, (void)height;
    return false;
  }
};

}  // namespace mv
