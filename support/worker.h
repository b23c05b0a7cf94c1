#pragma once
// Workers: a detached thread that runs one job, delivers its one result into
// the queue reserved for its kind and then tells its window (posts).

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

// The threads of one window's workers, kept joinable so that the window's way
// out can join them. A worker counts itself ended when it has posted, but its
// thread runs on after that: the job's captures are destroyed, and at the
// thread's end the per-thread state of the libraries it used is released (on
// Linux the digest service's error stack and random generator). A process
// that exits while that runs reports the state as leaked or frees the
// libraries under it; a joined thread has ended. Started and joined on the
// window's thread.
class WorkerThreads {
 public:
  WorkerThreads() = default;
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;
  // Threads not joined by then are let go, as join(0) does.
  ~WorkerThreads() { (void)join(0); }

  // Starts `body` on a new thread; a thread that cannot start is an error
  // ("start worker: <why>") and then `body` never runs. The threads of
  // earlier bodies that have returned are joined first (they have only their
  // end left to run), so a long-lived window keeps no finished threads.
  Error start(std::function<void()> body) {
    joinReturned();
    auto returned = std::make_shared<std::atomic<bool>>(false);
    try {
      threads_.push_back(Entry{std::thread([returns = returns_, returned, body = std::move(body)]() mutable {
                                 body();
                                 body = nullptr;  // its captures go before the thread counts as returned
                                 {
                                   std::lock_guard<std::mutex> lock(returns->mu);
                                   returned->store(true);
                                 }
                                 returns->cv.notify_all();
                               }),
                               returned});
    } catch (const std::system_error& e) {
      return Error(format("start worker: %s", e.what()));
    }
    return Error();
  }

  // Waits at most `millis` until every body has returned and joins those
  // threads; the threads of bodies still running are let go, to the end of
  // the process. True when every thread was joined.
  bool join(int64_t millis) {
    {
      std::unique_lock<std::mutex> lock(returns_->mu);
      returns_->cv.wait_for(lock, std::chrono::milliseconds(millis > 0 ? millis : 0), [&] {
        for (const Entry& e : threads_) {
          if (!e.returned->load()) return false;
        }
        return true;
      });
    }
    joinReturned();
    const bool all = threads_.empty();
    for (Entry& e : threads_) e.thread.detach();
    threads_.clear();
    return all;
  }

  // Threads started and not yet joined or let go.
  size_t size() const { return threads_.size(); }

 private:
  struct Returns {
    std::mutex mu;
    std::condition_variable cv;
  };
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> returned;
  };

  void joinReturned() {
    std::vector<Entry> kept;
    for (Entry& e : threads_) {
      if (e.returned->load()) {
        e.thread.join();
      } else {
        kept.push_back(std::move(e));
      }
    }
    threads_ = std::move(kept);
  }

  std::shared_ptr<Returns> returns_ = std::make_shared<Returns>();
  std::vector<Entry> threads_;
};

}  // namespace tonvari
