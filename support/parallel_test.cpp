/*
 * Runs parallelFor with item counts around its thresholds, checking that each index is called once
 * and that the threads used stay within the limit.
 */
#include "support/parallel.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

namespace tonvari {
namespace {

TEST(ParallelFor, EveryIndexOnceWhateverTheSplit) {
  // With {64, 32, 8}, 63 items stay on the caller and 64 allow 64 / 32 = 2 threads. With {0, 1000,
  // 8}, even 1000 items give just one.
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
        if (n > 0) {
          EXPECT_EQ(*threads.begin(), std::this_thread::get_id());
        }
      }
    }
  }
}

}  // namespace
}  // namespace tonvari
