#pragma once
// A loop over indices shared out among a few threads.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <utility>
#include <vector>

namespace tonvari {

struct ParallelOptions {
  size_t serialBelow = 0;     // fewer items than this run on the caller alone
  size_t itemsPerThread = 1;  // at least this many items for each thread
  size_t maxThreads = 8;      // the caller included; never more than the cores
  // The processors the threads may use (platform::usableProcessors); 0: the
  // machine's cores.
  size_t cores = 0;
};

// Calls f(0) .. f(n-1), each exactly once, on the caller and up to
// maxThreads - 1 helper threads; returns when every call has returned. Items
// are taken in index order by whichever thread is free, the caller included,
// so that a helper that starts late leaves the caller working rather than
// waiting. When no thread can be started the caller does the rest.
// `callerDone()` runs once on the caller as soon as it finds no item left to
// take, while helpers may still be finishing theirs.
template <class F, class D>
void parallelFor(size_t n, const ParallelOptions& options, F&& f, D&& callerDone) {
  if (n < options.serialBelow || n <= 1) {
    for (size_t i = 0; i < n; i++) f(i);
    callerDone();
    return;
  }
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) f(i);
  };
  const size_t cores = options.cores != 0 ? options.cores : std::max<size_t>(1, std::thread::hardware_concurrency());
  const size_t threads = std::max<size_t>(
      1, std::min({cores, options.maxThreads, n / std::max<size_t>(1, options.itemsPerThread)}));
  std::vector<std::thread> helpers;
  try {
    for (size_t t = 1; t < threads; t++) helpers.emplace_back(work);
  } catch (...) {
    // No more threads to be had: the ones started and this one do the rest.
  }
  work();
  callerDone();
  for (std::thread& t : helpers) t.join();
}

template <class F>
void parallelFor(size_t n, const ParallelOptions& options, F&& f) {
  parallelFor(n, options, std::forward<F>(f), [] {});
}

}  // namespace tonvari
