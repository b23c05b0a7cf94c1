#pragma once
// Workers: a detached thread that runs one job, delivers its one result into
// the queue reserved for its kind and then tells its window (posts).

#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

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

}  // namespace tonvari
