// Streams that stand in for a file in the tests and fuzz targets of the data
// file's reader and writer: one that hands its bytes over a few at a time,
// one that also poisons what it does not fill, and one that fills up like a
// disk.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Sanitizer.h"
#include "platform/Stream.h"

#ifdef PRACOWNICY_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

// Gives its bytes at most `chunk` a read (1: one byte at a time, as a slow
// device might), so that values straddle the reader's refills. Takes no
// writes.
class TChunkedStream : public TStream {
 public:
  TChunkedStream(std::string bytes, size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}
  size_t Read(void* buffer, size_t count) override {
    const size_t n = std::min({count, chunk_, bytes_.size() - position_});
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  size_t Write(const void*, size_t) override { return 0; }

 private:
  std::string bytes_;
  size_t chunk_;
  size_t position_ = 0;
};

// Like TChunkedStream, and every read fills the next KiB of the buffer it
// was given past what it returns with `poison` over and over, bytes that a
// reader must never take for the stream's: a reader that looks past what a
// read returned sees a plausible continuation. Under AddressSanitizer the
// whole rest of the buffer is poisoned as well, so that the look is a finding
// itself. The reader that owns the buffer must be destroyed first (its
// buffer is freed poisoned).
class TPoisonedStream : public TStream {
 public:
  TPoisonedStream(std::string bytes, size_t chunk, std::string poison)
      : bytes_(std::move(bytes)), chunk_(chunk), poison_(std::move(poison)) {}
  size_t Read(void* buffer, size_t count) override {
    auto* out = static_cast<char*>(buffer);
#ifdef PRACOWNICY_ADDRESS_SANITIZER
    __asan_unpoison_memory_region(out, count);
#endif
    const size_t n = std::min({count, chunk_, bytes_.size() - position_});
    std::memcpy(out, bytes_.data() + position_, n);
    position_ += n;
    const size_t end = std::min(count, n + kPoisoned);
    for (size_t i = n; i < end; ++i) out[i] = poison_[(i - n) % poison_.size()];
#ifdef PRACOWNICY_ADDRESS_SANITIZER
    __asan_poison_memory_region(out + n, count - n);
#endif
    return n;
  }
  size_t Write(const void*, size_t) override { return 0; }

 private:
  static constexpr size_t kPoisoned = 1024;

  std::string bytes_;
  size_t chunk_;
  std::string poison_;
  size_t position_ = 0;
};

// Takes at most `capacity` bytes in all, as a full disk would: a write
// beyond takes what still fits. Keeps what it took and the size of every
// write it was given.
class TLimitedStream : public TStream {
 public:
  explicit TLimitedStream(size_t capacity) : capacity_(capacity) {}
  size_t Read(void*, size_t) override { return 0; }
  size_t Write(const void* buffer, size_t count) override {
    Writes.push_back(count);
    const size_t taken = std::min(count, capacity_ - Bytes.size());
    Bytes.append(static_cast<const char*>(buffer), taken);
    return taken;
  }

  std::string Bytes;
  std::vector<size_t> Writes;

 private:
  size_t capacity_;
};
