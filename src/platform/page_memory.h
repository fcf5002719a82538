#pragma once
// Memory straight from the system's page allocator, for large buffers that are written whole
// at once: the pages are populated by the mapping call itself instead of being faulted in one
// by one as they are first written, which costs several times more on some machines.
#include <cstddef>

namespace mv {

// `bytes` of zeroed memory with its pages in place; null when the memory is not there.
void* map_populated_pages(size_t bytes);

// Gives back what map_populated_pages returned for the same `bytes`.
void unmap_pages(void* pages, size_t bytes);

}  // namespace mv
