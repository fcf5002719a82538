#pragma once
// The memory of a picture's pixels. A buffer of a megabyte or more is mapped with its pages
// already in place (pictures are written whole as soon as they are made); smaller ones, and
// every buffer in sanitizer builds (so that their checks see them), come from the heap.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace mv {

struct PixelBufferFree {
  size_t mapped_bytes = 0;  // 0: the buffer came from the heap
  void operator()(uint8_t* pixels) const;
};

using PixelBuffer = std::unique_ptr<uint8_t[], PixelBufferFree>;

// `bytes` bytes, contents undefined; null when memory is short.
PixelBuffer allocate_pixel_buffer(size_t bytes);

}  // namespace mv
