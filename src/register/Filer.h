// What the data-file reader and writer share: the size of the buffer through
// which they move bytes. The reader asks the stream for this much at a time;
// the writer hands the stream a full buffer of it.
#pragma once

#include <cstddef>

inline constexpr size_t kFilerBufferSize = 64 * 1024;
