// Streams that stand in for a file in the tests and fuzz targets of the data
// file's reader and writer: one that hands its bytes over a few at a time,
// and one that fills up like a disk.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Stream.h"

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
