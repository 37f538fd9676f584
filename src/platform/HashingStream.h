// A stream that passes reads and writes on to another stream (not owned) and
// hashes every byte that goes through, so that a file's size and hash come
// with reading or writing it, without a second pass.
#pragma once

#include "platform/Hash.h"
#include "platform/Stream.h"

class THashingStream : public TStream {
 public:
  explicit THashingStream(TStream& stream) : stream_(stream) {}

  size_t Read(void* buffer, size_t count) override {
    const size_t n = stream_.Read(buffer, count);
    Hash.Update(buffer, n);
    return n;
  }
  size_t Write(const void* buffer, size_t count) override {
    const size_t n = stream_.Write(buffer, count);
    Hash.Update(buffer, n);
    return n;
  }

  THash Hash;  // of the bytes read and written so far

 private:
  TStream& stream_;
};
