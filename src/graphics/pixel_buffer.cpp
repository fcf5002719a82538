#include "graphics/pixel_buffer.h"

#include <new>

#include "platform/page_memory.h"

namespace mv {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kHeapOnly = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kHeapOnly = true;
#else
constexpr bool kHeapOnly = false;
#endif
#else
constexpr bool kHeapOnly = false;
#endif

constexpr size_t kMappedFrom = size_t(1) << 20;

}  // namespace

void PixelBufferFree::operator()(uint8_t* pixels) const {
  if (mapped_bytes) unmap_pages(pixels, mapped_bytes);
  else delete[] pixels;
}

PixelBuffer allocate_pixel_buffer(size_t bytes) {
  if (!kHeapOnly && bytes >= kMappedFrom) {
    if (void* pages = map_populated_pages(bytes)) return PixelBuffer(static_cast<uint8_t*>(pages), PixelBufferFree{bytes});
  }
  return PixelBuffer(new (std::nothrow) uint8_t[bytes]);
}

}  // namespace mv
