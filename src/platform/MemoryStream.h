// A stream over a byte string held in memory: reads start at the beginning,
// writes append. Used to run the data-file reader and writer without a disk.
#pragma once

#include <string>

#include "platform/Stream.h"

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : Bytes(std::move(bytes)) {}

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;

  std::string Bytes;

 private:
  size_t position_ = 0;
};
