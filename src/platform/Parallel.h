// Work split into parts that run on several processors at once: the load of
// a large register reads and checks its bytes so. One side of the platform
// layer each (posix/Parallel.cpp; windows/Parallel.cpp, where the parts run
// one after another on the caller's thread).
#pragma once

#include <cstddef>
#include <functional>

// How many parts are worth making of a task: the processors there are, at
// most `most`; 1 where parts cannot run at once.
size_t ParallelParts(size_t most);

// Calls work(i) for every i in [0, count), part 0 on the caller's thread and
// each other part on a thread of its own, and returns once all have ended.
// The threads take no signal: those stay the caller's. A part whose thread
// cannot be made runs on the caller's thread. Throws nothing itself; `work`
// must not throw.
void RunParts(size_t count, const std::function<void(size_t)>& work);
