/*
 * Checks what BoundedQueue does with a value it refuses when full, that elements leave in the
 * order they came, and that a blocking put finishes once a take has freed a slot.
 */
#include "support/bounded_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace tonvari {
namespace {

// A unique_ptr becomes null when moved from, so it shows whether tryPut took the value.
TEST(BoundedQueue, TryPutOnFullLeavesTheValue) {
  BoundedQueue<std::unique_ptr<int>> q(1);
  auto first = std::make_unique<int>(1);
  ASSERT_TRUE(q.tryPut(first));
  EXPECT_EQ(first, nullptr);  // moved in

  auto second = std::make_unique<int>(2);
  EXPECT_FALSE(q.tryPut(second));
  ASSERT_NE(second, nullptr);  // untouched on failure
  EXPECT_EQ(*second, 2);
  EXPECT_EQ(q.size(), 1u);
}

TEST(BoundedQueue, FifoOrder) {
  BoundedQueue<int> q(3);
  EXPECT_FALSE(q.tryTake().has_value());
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(q.tryPut(i));
  EXPECT_FALSE(q.tryPut(4));
  EXPECT_EQ(q.tryTake(), 1);
  // The take freed one of the three slots, so 4 goes in behind 2 and 3.
  ASSERT_TRUE(q.tryPut(4));
  EXPECT_EQ(q.tryTake(), 2);
  EXPECT_EQ(q.tryTake(), 3);
  EXPECT_EQ(q.tryTake(), 4);
  EXPECT_FALSE(q.tryTake().has_value());
}

TEST(BoundedQueue, BlockingPutWaitsForRoom) {
  BoundedQueue<int> q(1);
  ASSERT_TRUE(q.tryPut(1));
  std::atomic<bool> done{false};
  std::thread producer([&] {
    q.put(2);
    done = true;
  });
  // The producer cannot finish while the queue is full.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  EXPECT_EQ(q.tryTake(), 1);
  // The take wakes the blocked put. The join must come before the next check, because only then is
  // the store to done sure to have happened.
  producer.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(q.tryTake(), 2);
  EXPECT_FALSE(q.tryTake().has_value());
}

}  // namespace
}  // namespace tonvari
