// Memory in 2 MiB pages for the large arrays of a register: the chunks of the
// block pools and the storage of the owning list. A first touch of fresh
// memory costs a page fault for every 4 KiB page, and on virtual machines
// such a fault is slow; a huge page takes one fault for 2 MiB.
//
// Linux only, and never under AddressSanitizer, where each object must stay
// an allocation of its own for the sanitizer to see it: elsewhere kHugePages
// is false and callers allocate as usual.
//
// MapHugePages(bytes): `bytes` (a multiple of kHugePageSize) of zeroed memory
// aligned to kHugePageSize, mapped privately and advised to the kernel as
// huge pages. Where transparent huge pages are on ("madvise" or "always") the
// kernel backs each 2 MiB with one page when it has one free, else with small
// pages; either way the memory is the same. A huge page is resident as a
// whole from its first touch, so an array's last one may hold up to 2 MiB
// that is never used. Throws std::bad_alloc. UnmapHugePages(start, bytes)
// returns what MapHugePages gave.
//
// THugePageAllocator: a standard allocator that takes an array of at least
// kHugeArrayBytes from MapHugePages and anything smaller from operator new.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/Sanitizer.h"

#if defined(__linux__) && !defined(PRACOWNICY_ADDRESS_SANITIZER)
inline constexpr bool kHugePages = true;
#else
inline constexpr bool kHugePages = false;
#endif

inline constexpr size_t kHugePageSize = 2 * 1024 * 1024;

// `bytes` rounded up to whole huge pages.
constexpr size_t WholeHugePages(size_t bytes) {
  return (bytes + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
}

void* MapHugePages(size_t bytes);
void UnmapHugePages(void* start, size_t bytes) noexcept;

template <class T>
class THugePageAllocator {
 public:
  using value_type = T;

  // Below this an array keeps small pages: the last huge page, touched only
  // in part, would cost more than the faults it saves. The register's list is
  // made about as large as its file needs (PlikDanych.h): from a quarter of
  // a million employees on, a first touch takes a fault for 2 MiB instead of
  // 512.
  static constexpr size_t kHugeArrayBytes = kHugePageSize;

  THugePageAllocator() = default;
  template <class U>
  THugePageAllocator(const THugePageAllocator<U>&) noexcept {}

  T* allocate(size_t count) {
    if constexpr (kHugePages) {
      if (Huge(count)) return static_cast<T*>(MapHugePages(WholeHugePages(count * sizeof(T))));
    }
    return std::allocator<T>().allocate(count);
  }

  void deallocate(T* array, size_t count) noexcept {
    if constexpr (kHugePages) {
      if (Huge(count)) {
        UnmapHugePages(array, WholeHugePages(count * sizeof(T)));
        return;
      }
    }
    std::allocator<T>().deallocate(array, count);
  }

  template <class U>
  bool operator==(const THugePageAllocator<U>&) const noexcept {
    return true;
  }

 private:
  // `count` never exceeds max_size(), so the product does not overflow.
  static bool Huge(size_t count) { return count * sizeof(T) >= kHugeArrayBytes; }
};
