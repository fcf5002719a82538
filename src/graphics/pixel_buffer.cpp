#include "graphics/pixel_buffer.h"

#include <new>

#include "platform/page_memory.h"

namespace mv {

PixelBuffer allocate_pixel_buffer(size_t bytes) {
  constexpr size_t kPopulatedFrom = size_t(1) << 20;
  PixelBuffer buffer(new (std::nothrow) uint8_t[bytes]);
  if (buffer && bytes >= kPopulatedFrom) populate_pages(buffer.get(), bytes);
  return buffer;
}

}  // namespace mv
