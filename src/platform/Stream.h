// A sequence of bytes to read from or write to: the seam between the data-file
// reader and writer and the place the bytes live (a file, or memory in tests).
#pragma once

#include <cstddef>

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to `count` bytes into `buffer`; returns how many were read, 0 at
  // the end of the stream. Throws EReadError when the bytes cannot be read.
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Reads until `count` bytes are in `buffer` or the stream ends; returns how
  // many were read (fewer only at the end). A file may read its parts at
  // once. Throws EReadError when the bytes cannot be read.
  virtual size_t ReadFully(void* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
      const size_t n = Read(static_cast<char*>(buffer) + done, count - done);
      if (n == 0) break;
      done += n;
    }
    return done;
  }
  // Writes up to `count` bytes; returns how many were written (fewer when the
  // medium is full).
  virtual size_t Write(const void* buffer, size_t count) = 0;
};
