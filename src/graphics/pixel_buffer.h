#pragma once
// The memory of a picture's pixels. The pages of a buffer of a megabyte or more are put in
// place when it is made (pictures are written whole as soon as they are made).
#include <cstddef>
#include <cstdint>
#include <memory>

namespace mv {

using PixelBuffer = std::unique_ptr<uint8_t[]>;

// `bytes` bytes, contents undefined; null when memory is short.
PixelBuffer allocate_pixel_buffer(size_t bytes);

}  // namespace mv
