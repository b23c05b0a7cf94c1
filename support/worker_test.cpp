#include "support/worker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tonvari {
namespace {

// What the window side sees: posts, counted, and the result waiting in the
// queue when each post arrives.
struct Window {
  std::mutex mu;
  std::condition_variable cv;
  int posts = 0;
  std::vector<std::string> seenAtPost;

  void waitForPosts(int n) {
    std::unique_lock<std::mutex> lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return posts >= n; }));
  }
};

// The detached worker may still be leaving post() when the test ends, so
// what it touches lives as long as the process (as a window's queues do).
TEST(Worker, DeliversOneResultBeforeItPosts) {
  static BoundedQueue<std::string> results(1);
  static Window window;
  Error started = startWorker(
      results, [] { return std::string("헤드셋 적용 완료"); },
      [&] {
        std::lock_guard<std::mutex> lock(window.mu);
        std::optional<std::string> r = results.tryTake();
        window.seenAtPost.push_back(r.value_or("<nothing>"));
        window.posts++;
        window.cv.notify_all();
      });
  ASSERT_FALSE(started);
  window.waitForPosts(1);
  EXPECT_THAT(window.seenAtPost, ::testing::ElementsAre("헤드셋 적용 완료"));
  EXPECT_EQ(results.size(), 0u);
}

TEST(Worker, WaitsForRoomInAFullQueue) {
  BoundedQueue<int> results(1);
  ASSERT_TRUE(results.tryPut(1));  // an earlier result nobody took yet
  Window window;
  std::vector<std::thread> threads;  // joined below, before the queue goes
  const ThreadStarter joinable = [&](std::function<void()> body) { threads.emplace_back(std::move(body)); };
  ASSERT_FALSE(startWorker(
      results, [] { return 2; },
      [&] {
        std::lock_guard<std::mutex> lock(window.mu);
        window.posts++;
        window.cv.notify_all();
      },
      joinable));
  // The worker's result goes in only when the earlier one is taken; a worker
  // that gave up on a full queue would never post.
  EXPECT_EQ(results.tryTake(), std::optional<int>(1));
  window.waitForPosts(1);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(results.tryTake(), std::optional<int>(2));
}

TEST(Worker, AThreadThatCannotStartIsAnErrorAndNothingRuns) {
  BoundedQueue<int> results(1);
  std::atomic<int> ran{0}, posted{0};
  const ThreadStarter failing = [](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  Error e = startWorker(
      results, [&] { return ++ran; }, [&] { ++posted; }, failing);
  ASSERT_TRUE(e);
  EXPECT_THAT(e.text(), ::testing::StartsWith("start worker: "));
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(posted.load(), 0);
  EXPECT_EQ(results.size(), 0u);
}

}  // namespace
}  // namespace tonvari
