#include "platform/HugePages.h"

#ifdef __linux__

#include <sys/mman.h>
#include <cstdint>
#include <new>

void* MapHugePages(size_t bytes) {
  // A huge page more than asked, so that an aligned run of `bytes` lies
  // inside; the ends around it go back at once.
  const size_t span = bytes + kHugePageSize;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHugePageSize - 1) & ~uintptr_t{kHugePageSize - 1};
  if (aligned != start) munmap(mapped, aligned - start);
  const uintptr_t end = aligned + bytes;
  if (end != start + span) munmap(reinterpret_cast<void*>(end), start + span - end);
  // Only advice: where the kernel has no huge pages the memory works alike.
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void UnmapHugePages(void* start, size_t bytes) noexcept { munmap(start, bytes); }

#endif
