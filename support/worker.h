#pragma once
// Workers: a thread that runs one job, delivers its one result into the queue
// reserved for its kind and then tells its window (posts); and the group that
// counts the workers of one window, waits for them and joins their threads.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "support/bounded_queue.h"
#include "support/error.h"
#include "support/format.h"

namespace tonvari {

// Starts `body` on a new thread. The default starts a detached std::thread;
// tests give one that fails.
using ThreadStarter = std::function<void(std::function<void()> body)>;

inline void startDetachedThread(std::function<void()> body) { std::thread(std::move(body)).detach(); }

// Starts `body` on a new thread; a thread that cannot start is an error
// ("start worker: <why>") and then `body` never runs. Jobs that deliver their
// own result (the switcher's, whose channel outlives the window) start here.
inline Error startThread(std::function<void()> body, const ThreadStarter& starter = startDetachedThread) {
  try {
    starter(std::move(body));
  } catch (const std::system_error& e) {
    return Error(format("start worker: %s", e.what()));
  }
  return Error();
}

// Runs `job` on a new thread, puts its result into `queue` (waiting for room)
// and then calls `post`, in that order and exactly once each. The queue, and
// whatever `post` touches, must outlive the worker (it may still be leaving
// `post` when its result has been taken). A thread that cannot start is an
// error ("start worker: <why>"); then neither the job nor `post` runs.
template <class T, class Job, class Post>
Error startWorker(BoundedQueue<T>& queue, Job job, Post post, const ThreadStarter& starter = startDetachedThread) {
  auto body = [&queue, job = std::move(job), post = std::move(post)]() mutable {
    queue.put(job());
    post();
  };
  return startThread(std::function<void()>(std::move(body)), starter);
}

// How long a window's way out waits for its running workers before the
// process goes on to end.
inline constexpr int64_t kWorkerExitWaitMillis = 5000;

// The workers of one window: each body runs on a thread of its own and counts
// as running from its start until it has returned and its captures are
// destroyed; the window's way out waits a bounded time for them and joins
// their threads. A joined thread has ended: after its body the thread still
// releases the per-thread state of the libraries it used (on Linux the digest
// service's error stack and random generator), and a process that exits while
// that runs reports the state as leaked or frees the libraries under it.
// Bodies own what they touch (copies, or shared ownership): a body the wait
// gives up on runs on safely after the window and the group are gone. Used on
// the window's thread alone; the bodies reach only the group's shared count.
class WorkerGroup {
 public:
  // Makes the thread that runs a body; the default is std::thread, tests
  // give one that fails.
  using ThreadMaker = std::function<std::thread(std::function<void()> body)>;

  explicit WorkerGroup(ThreadMaker make = nullptr) : make_(std::move(make)) {}
  WorkerGroup(const WorkerGroup&) = delete;
  WorkerGroup& operator=(const WorkerGroup&) = delete;
  // Threads not joined by then are let go, to the end of the process.
  ~WorkerGroup();

  // Starts `body` on a new thread; a thread that cannot start is an error
  // ("start worker: <why>"), and then `body` never runs and nothing is
  // counted. The threads of earlier bodies that have returned are joined
  // first (they have only their end left to run), so a long-lived window
  // keeps no finished threads.
  Error start(std::function<void()> body);

  // Bodies started that have not returned yet.
  int running() const;

  // Waits at most `millis` until every body has returned, and joins the
  // threads of those that have. True when none runs any more; bodies still
  // running stay counted (and are let go when the group goes).
  bool wait(int64_t millis);

  // Threads started and not yet joined.
  size_t threads() const { return threads_.size(); }

 private:
  struct Returns {
    std::mutex mu;
    std::condition_variable cv;
  };
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> returned;
  };

  void joinReturned();

  ThreadMaker make_;
  std::shared_ptr<Returns> returns_ = std::make_shared<Returns>();
  std::vector<Entry> threads_;
};

}  // namespace tonvari
