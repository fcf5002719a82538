/*
 * Allocates pixel memory without throwing, giving null on failure, and hands each successful
 * allocation to populate_pages.
 */
#include "graphics/pixel_buffer.h"

#include <new>

#include "platform/page_memory.h"

namespace mv {

PixelBuffer allocate_pixel_buffer(size_t bytes) {
  PixelBuffer buffer(new (std::nothrow) uint8_t[bytes]);
  if (buffer) populate_pages(buffer.get(), bytes);
  return buffer;
}

}  // namespace mv
