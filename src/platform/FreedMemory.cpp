#include "platform/FreedMemory.h"

#include <malloc.h>
#include <thread>

namespace FreedMemory {
void hold() {
#if defined(__GLIBC__)
  // Large blocks come from the heap rather than their own mappings (32 MiB is the allocator's
  // ceiling for this threshold), and free space at a heap's top is not trimmed during work.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif
}

void releaseInBackground() {
#if defined(__GLIBC__)
  std::thread([] { malloc_trim(0); }).detach();
#endif
}
} // namespace FreedMemory
