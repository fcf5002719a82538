#include "platform/page_memory.h"

#include <sys/mman.h>

namespace mv {

void* map_populated_pages(size_t bytes) {
  if (bytes == 0) return nullptr;
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void unmap_pages(void* pages, size_t bytes) {
  if (pages) ::munmap(pages, bytes);
}

}  // namespace mv
