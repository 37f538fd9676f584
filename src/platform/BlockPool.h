// Blocks of one fixed size for the objects of one class. A released block
// goes onto a free list and is handed out again before new space; new space
// is carved from chunks that grow from 4 KiB to 1 MiB, so that a register of
// a million employees costs a few hundred allocations instead of two million
// and lies packed in memory. A pool owns its chunks and returns them to the
// system when it is destroyed; it never calls an object's constructor or
// destructor. One thread only (the program has one).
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

#if defined(__SANITIZE_ADDRESS__)
#define PRACOWNICY_BLOCKS_PER_ALLOCATION 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PRACOWNICY_BLOCKS_PER_ALLOCATION 1
#endif
#endif

template <size_t kSize, size_t kAlign>
class TBlockPool {
 public:
  TBlockPool() = default;
  TBlockPool(const TBlockPool&) = delete;
  TBlockPool& operator=(const TBlockPool&) = delete;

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
  static constexpr size_t kLargestChunk = 1024 * 1024;

  void Grow() {
    const size_t bytes = std::max(
        kBlock, chunks_.empty() ? kFirstChunk : std::min(2 * chunkBytes_, kLargestChunk));
    chunks_.reserve(chunks_.size() + 1);  // a failure here leaves the pool as it was
    auto chunk = std::make_unique_for_overwrite<std::byte[]>(bytes);
    next_ = chunk.get();
    end_ = next_ + bytes / kBlock * kBlock;
    chunkBytes_ = bytes;
    chunks_.push_back(std::move(chunk));
  }

  FreeBlock* free_ = nullptr;
  std::byte* next_ = nullptr;  // unused space of the newest chunk: [next_, end_)
  std::byte* end_ = nullptr;
  size_t chunkBytes_ = 0;
  std::vector<std::unique_ptr<std::byte[]>> chunks_;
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
