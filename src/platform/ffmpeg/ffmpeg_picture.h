#pragma once
// Converting a decoded picture into the engine's pixel format: 32-bit blue, green, red, alpha
// with alpha 255, rows bottom-up, scaled to the size asked for with plain bilinear filtering.
#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

struct SwsContext;

namespace mv {

class PictureConverter {
 public:
  PictureConverter() = default;
  ~PictureConverter();
  PictureConverter(const PictureConverter&) = delete;
  PictureConverter& operator=(const PictureConverter&) = delete;

  // Converts the whole frame into `pixels` (width x height, stride `stride` bytes, row 0 at
  // the bottom). false when the frame's format cannot be converted.
  bool convert(const AVFrame* frame, uint8_t* pixels, int32_t width, int32_t height) {
    return convert(frame, pixels, width, height, int64_t(width) * 4);
  }
  bool convert(const AVFrame* frame, uint8_t* pixels, int32_t width, int32_t height, int64_t stride);

 private:
  SwsContext* sws_ = nullptr;
  // What the scaler's colour tables were last set up for.
  int key_[7] = {-1, -1, -1, -1, -1, -1, -1};
};

}  // namespace mv
