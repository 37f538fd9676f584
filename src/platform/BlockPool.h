// Blocks of one fixed size for the objects of one class. A released block
// goes onto a free list and is handed out again before new space; new space
// is carved from chunks, so that a register of a million employees costs a
// few hundred allocations instead of two million and lies packed in memory.
// The first chunks are small: 4 KiB, then each as large as all before it.
// Where the system has huge pages (HugePages.h), once those hold 64 KiB every
// further chunk is one huge page of 2 MiB, so a small register stays small
// and a large one takes one page fault for 2 MiB instead of 512; elsewhere
// the chunks keep doubling up to 1 MiB. A pool owns its chunks and returns
// them to the system when it is destroyed; it never calls an object's
// constructor or destructor. One thread only (the program has one).
//
// The pool of a class (PoolOf) is never destroyed: it lives until the process
// ends, so that an object may be released at any moment, also by the
// destructor of a static object after main has returned.
//
// Under AddressSanitizer each block is an allocation of its own, so that the
// sanitizer still sees every object's life (use after release, leaks).
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/HugePages.h"
#include "platform/Sanitizer.h"

#ifdef PRACOWNICY_ADDRESS_SANITIZER
#define PRACOWNICY_BLOCKS_PER_ALLOCATION 1
#endif

template <size_t kSize, size_t kAlign>
class TBlockPool {
 public:
  TBlockPool() = default;
  TBlockPool(const TBlockPool&) = delete;
  TBlockPool& operator=(const TBlockPool&) = delete;
  ~TBlockPool() {
    for (const TChunk& chunk : chunks_) Free(chunk);
  }

  // A block of kSize bytes aligned to kAlign. Throws std::bad_alloc.
  void* Allocate() {
#ifdef PRACOWNICY_BLOCKS_PER_ALLOCATION
    return ::operator new(kSize);
#else
    if (free_ != nullptr) {
      FreeBlock* block = free_;
      free_ = block->next;
      return block;
    }
    if (next_ == end_) Grow();
    std::byte* block = next_;
    next_ += kBlock;
    return block;
#endif
  }

  // Takes back a block from Allocate whose object is already destroyed.
  void Release(void* block) noexcept {
#ifdef PRACOWNICY_BLOCKS_PER_ALLOCATION
    ::operator delete(block);
#else
    free_ = ::new (block) FreeBlock{free_};
#endif
  }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  static constexpr size_t kAlignment = std::max(kAlign, alignof(FreeBlock));
  static_assert(kAlignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  static constexpr size_t kBlock =
      (std::max(kSize, sizeof(FreeBlock)) + kAlignment - 1) / kAlignment * kAlignment;
  static constexpr size_t kFirstChunk = 4 * 1024;
  static constexpr size_t kLargestChunk = 1024 * 1024;  // without huge pages
  static constexpr size_t kSmallChunks = 64 * 1024;     // before huge pages

  struct TChunk {
    std::byte* start;
    size_t bytes;
    bool huge;  // from MapHugePages, else from operator new
  };

  static void Free(const TChunk& chunk) noexcept {
    if constexpr (kHugePages) {
      if (chunk.huge) {
        UnmapHugePages(chunk.start, chunk.bytes);
        return;
      }
    }
    ::operator delete(chunk.start);
  }

  // The next chunk; throws std::bad_alloc.
  TChunk NewChunk() const {
    if constexpr (kHugePages) {
      if (smallBytes_ >= kSmallChunks) {
        const size_t bytes = WholeHugePages(kBlock);
        return {static_cast<std::byte*>(MapHugePages(bytes)), bytes, true};
      }
    }
    size_t bytes;
    if constexpr (kHugePages) {
      bytes = std::max(kFirstChunk, smallBytes_);  // as large as all before it
    } else {
      bytes = chunks_.empty() ? kFirstChunk : std::min(2 * chunks_.back().bytes, kLargestChunk);
    }
    bytes = std::max(bytes, kBlock);
    return {static_cast<std::byte*>(::operator new(bytes)), bytes, false};
  }

  void Grow() {
    chunks_.reserve(chunks_.size() + 1);  // a failure here leaves the pool as it was
    const TChunk chunk = NewChunk();
    next_ = chunk.start;
    end_ = next_ + chunk.bytes / kBlock * kBlock;
    if (!chunk.huge) smallBytes_ += chunk.bytes;
    chunks_.push_back(chunk);
  }

  FreeBlock* free_ = nullptr;
  std::byte* next_ = nullptr;  // unused space of the newest chunk: [next_, end_)
  std::byte* end_ = nullptr;
  size_t smallBytes_ = 0;  // in the chunks from operator new
  std::vector<TChunk> chunks_;
};

// An object built in static storage on first use and never destroyed: no
// destructor runs at exit, so the object outlives every static object whose
// destructor may still need it. What it holds stays reachable until the
// process ends.
template <class T>
class TNeverDestroyed {
 public:
  template <class... Args>
  explicit TNeverDestroyed(Args&&... args) {
    ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
  }
  TNeverDestroyed(const TNeverDestroyed&) = delete;
  TNeverDestroyed& operator=(const TNeverDestroyed&) = delete;

  T& Get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

 private:
  alignas(T) std::byte storage_[sizeof(T)];
};

// The pool for the objects of class T, made on first use and never destroyed.
template <class T>
TBlockPool<sizeof(T), alignof(T)>& PoolOf() {
  static TNeverDestroyed<TBlockPool<sizeof(T), alignof(T)>> pool;
  return pool.Get();
}

// For a class's own operator new and delete: objects of the class's size come
// from its pool; a derived class of another size gets the general allocator.
template <class T>
void* AllocateFromPool(size_t size) {
  return size == sizeof(T) ? PoolOf<T>().Allocate() : ::operator new(size);
}

template <class T>
void ReleaseToPool(void* block, size_t size) noexcept {
  if (size == sizeof(T)) {
    PoolOf<T>().Release(block);
  } else {
    ::operator delete(block);
  }
}
