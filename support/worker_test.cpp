#include "support/worker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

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

// A thread's own end: state the thread made for itself, released by a
// thread-specific key's destructor when the thread ends, after its body (as
// the digest service keeps its per-thread state on Linux).
void markEnded(void* ended) {
  // Slow on purpose: a wait that does not join the thread sees it unfinished.
  for (int i = 0; i < 2000; ++i) std::this_thread::yield();
  static_cast<std::atomic<bool>*>(ended)->store(true);
}

TEST(WorkerGroup, WaitReturnsWhenEachBodyAndItsThreadHaveEnded) {
  static pthread_key_t threadEnd;
  static const int made = pthread_key_create(&threadEnd, markEnded);
  ASSERT_EQ(made, 0);
  constexpr int kThreads = 4;
  std::atomic<bool> ended[kThreads] = {};
  // What the bodies hold: released before they count as returned.
  auto held = std::make_shared<int>(0);
  WorkerGroup workers;
  for (std::atomic<bool>& e : ended) {
    ASSERT_FALSE(workers.start([&e, held] { pthread_setspecific(threadEnd, &e); }));
  }
  ASSERT_TRUE(workers.wait(20000));
  EXPECT_EQ(workers.running(), 0);
  EXPECT_EQ(workers.threads(), 0u);
  EXPECT_EQ(held.use_count(), 1);
  for (const std::atomic<bool>& e : ended) EXPECT_TRUE(e.load());
}

TEST(WorkerGroup, ABodyStillRunningStaysCountedAndOutlivesItsGroup) {
  // What the body left running touches outlives the test.
  static std::mutex mu;
  static std::condition_variable cv;
  static bool release = false;
  static bool finished = false;
  {
    WorkerGroup workers;
    std::atomic<bool> quick{false};
    ASSERT_FALSE(workers.start([&quick] { quick = true; }));
    ASSERT_FALSE(workers.start([] {
      std::unique_lock<std::mutex> lock(mu);
      cv.wait(lock, [] { return release; });
      finished = true;
      cv.notify_all();
    }));
    EXPECT_FALSE(workers.wait(50));
    EXPECT_TRUE(quick.load());
    EXPECT_EQ(workers.running(), 1);
    EXPECT_EQ(workers.threads(), 1u);  // the body that returned was joined
  }
  // The group is gone; its body runs on and ends.
  std::unique_lock<std::mutex> lock(mu);
  release = true;
  cv.notify_all();
  EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [] { return finished; }));
}

TEST(WorkerGroup, StartJoinsTheThreadsOfReturnedBodies) {
  WorkerGroup workers;
  // Each start joins the threads whose bodies have returned, so a window
  // that starts many workers in turn keeps only the ones still running.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int started = 0;
  do {
    ASSERT_FALSE(workers.start([] {}));
    ++started;
    std::this_thread::yield();
  } while (workers.threads() > 1 && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(workers.threads(), 1u) << "after " << started << " starts";
  EXPECT_TRUE(workers.wait(20000));
}

TEST(WorkerGroup, AThreadThatCannotStartIsAnErrorAndCountsNothing) {
  WorkerGroup workers([](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  std::atomic<int> ran{0};
  Error e = workers.start([&] { ++ran; });
  ASSERT_TRUE(e);
  EXPECT_THAT(e.text(), ::testing::StartsWith("start worker: "));
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(workers.running(), 0);
  EXPECT_TRUE(workers.wait(0));
}

}  // namespace
}  // namespace tonvari
