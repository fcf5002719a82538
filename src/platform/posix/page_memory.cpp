/*
 * Asks the kernel, through one madvise call, to fault in the whole pages of a buffer of a megabyte
 * or more; the call's result is ignored.
 */
#include "platform/page_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it and nothing happens
#endif

namespace mv {

void populate_pages(void* start, size_t bytes) {
  constexpr size_t kWorthFrom = size_t(1) << 20;
  const long page = ::sysconf(_SC_PAGESIZE);
  if (!start || bytes < kWorthFrom || page <= 0) return;
  const uintptr_t p = uintptr_t(page);
  // Rounds the start up and the end down to the page size. With 4096-byte pages, a start of 0x1010
  // and 0x200000 bytes give the span 0x2000 to 0x201000.
  const uintptr_t first = (uintptr_t(start) + p - 1) / p * p;
  const uintptr_t end = (uintptr_t(start) + bytes) / p * p;
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

}  // namespace mv
