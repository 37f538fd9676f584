/*
 * Keeps reading and appending apart: only Read moves the position.
 */
#include "platform/MemoryStream.h"

#include <algorithm>
#include <cstring>

size_t TMemoryStream::Read(void* buffer, size_t count) {
  // Once everything has been read this is 0, not a failure.
  size_t n = std::min(count, Bytes.size() - position_);
  std::memcpy(buffer, Bytes.data() + position_, n);
  position_ += n;
  return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
  Bytes.append(static_cast<const char*>(buffer), count);
  return count;
}
