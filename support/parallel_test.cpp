/*
 * Exercises parallelFor with real threads. One test counts the calls per index over several splits
 * and sizes, and the other makes a helper wait for the caller's closing step to prove their order.
 * Results are read without a lock only after parallelFor has joined its helpers.
 */
#include "support/parallel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace tonvari {
namespace {

TEST(ParallelFor, EveryIndexOnceWhateverTheSplit) {
  // Fields are serialBelow, itemsPerThread, maxThreads. With {64, 32, 8}, 63 items stay on the
  // caller and 64 allow at most 64 / 32 = 2 threads.
  const ParallelOptions splits[] = {{0, 1, 8}, {64, 32, 8}, {0, 1, 1}, {0, 1000, 8}};
  for (const ParallelOptions& o : splits) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{3}, size_t{63}, size_t{64}, size_t{1000}}) {
      std::vector<std::atomic<int>> calls(n);
      std::mutex mu;
      std::set<std::thread::id> threads;
      parallelFor(n, o, [&](size_t i) {
        calls[i]++;
        std::lock_guard<std::mutex> lock(mu);
        threads.insert(std::this_thread::get_id());
      });
      for (size_t i = 0; i < n; i++) ASSERT_EQ(calls[i].load(), 1) << "n=" << n << " i=" << i;
      EXPECT_LE(threads.size(), o.maxThreads) << "n=" << n;
      if (n < o.serialBelow || o.maxThreads == 1) {
        EXPECT_LE(threads.size(), 1u);
        // With no items the set is empty, and begin() must not be dereferenced.
        if (n > 0) {
          EXPECT_EQ(*threads.begin(), std::this_thread::get_id());
        }
      }
    }
  }
}

// The caller's closing step runs once, on the caller, as soon as its share is
// done: here a helper holds its item until that step has run, which would
// never happen if the step waited for the helpers.
TEST(ParallelFor, CallerDoneRunsOnceOnTheCallerWhileHelpersWork) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{5}}) {
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mu;
    std::condition_variable cv;
    int doneRuns = 0;
    bool helperGaveUp = false;
    std::vector<std::atomic<int>> calls(n);
    parallelFor(
        n, ParallelOptions{0, 1, 2},
        [&](size_t i) {
          calls[i]++;
          // The caller never waits, so it can drain the remaining items and reach the closing step
          // while a helper holds one.
          if (std::this_thread::get_id() == caller) return;
          std::unique_lock<std::mutex> lock(mu);
          // The time limit turns a would-be deadlock into a failed check.
          if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return doneRuns > 0; })) helperGaveUp = true;
        },
        [&] {
          EXPECT_EQ(std::this_thread::get_id(), caller);
          // Changing doneRuns under the mutex keeps a helper from missing the wake-up between its
          // check and its sleep.
          std::lock_guard<std::mutex> lock(mu);
          doneRuns++;
          cv.notify_all();
        });
    EXPECT_EQ(doneRuns, 1) << "n=" << n;
    EXPECT_FALSE(helperGaveUp) << "n=" << n;
    for (size_t i = 0; i < n; i++) EXPECT_EQ(calls[i].load(), 1) << "n=" << n << " i=" << i;
  }
}

}  // namespace
}  // namespace tonvari
