#include "platform/Parallel.h"

size_t ParallelParts(size_t) { return 1; }

void RunParts(size_t count, const std::function<void(size_t)>& work) {
  for (size_t i = 0; i < count; ++i) work(i);
}
