#pragma once
// Putting the pages of a large buffer in place in one system call, before it is written whole
// (a picture just made): faulting them in one by one as they are first written costs several
// times more on some machines. Memory the heap hands out again already has its pages, and the
// call then finds nothing to do.
#include <cstddef>

namespace mv {

// The whole pages inside [start, start + bytes); where the system cannot, nothing happens and
// the pages come as they are written. Spans under a megabyte are left to come as they are
// written: there the call costs about what it saves.
void populate_pages(void* start, size_t bytes);

}  // namespace mv
