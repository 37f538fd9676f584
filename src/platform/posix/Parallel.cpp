#include "platform/Parallel.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <system_error>
#include <thread>
#include <vector>

size_t ParallelParts(size_t most) {
  return std::max<size_t>(1, std::min<size_t>(most, std::thread::hardware_concurrency()));
}

void RunParts(size_t count, const std::function<void(size_t)>& work) {
  std::vector<std::thread> threads;
  std::vector<size_t> here;  // the parts no thread could be made for
  // The threads start with every signal blocked, and so stay.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  for (size_t i = 1; i < count; ++i) {
    try {
      threads.emplace_back([&work, i] { work(i); });
    } catch (const std::system_error&) {
      here.push_back(i);
    } catch (const std::bad_alloc&) {
      here.push_back(i);
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (count > 0) work(0);
  for (size_t i : here) work(i);
  for (std::thread& thread : threads) thread.join();
}
