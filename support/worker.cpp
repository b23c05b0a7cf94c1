/*
 * Runs each body on its own thread, which raises a flag when the body is done. Later calls join
 * the threads whose flag is up. Flag, mutex and condition are shared with the thread, so a body
 * can outlast the group.
 */
#include "support/worker.h"

namespace tonvari {

WorkerGroup::~WorkerGroup() {
  joinReturned();
  for (Entry& e : threads_) e.thread.detach();
}

Error WorkerGroup::start(std::function<void()> body) {
  joinReturned();
  auto returned = std::make_shared<std::atomic<bool>>(false);
  auto run = [returns = returns_, returned, body = std::move(body)]() mutable {
    body();
    body = nullptr;  // its captures go before the body counts as returned
    {
      // Under the lock, the flag cannot change between wait's test and its sleep, which would lose
      // the wake-up.
      std::lock_guard<std::mutex> lock(returns->mu);
      returned->store(true);
    }
    returns->cv.notify_all();
  };
  try {
    std::thread thread = make_ ? make_(std::move(run)) : std::thread(std::move(run));
    threads_.push_back(Entry{std::move(thread), std::move(returned)});
  } catch (const std::system_error& e) {
    return Error(format("start worker: %s", e.what()));
  }
  return Error();
}

int WorkerGroup::running() const {
  int n = 0;
  for (const Entry& e : threads_) n += e.returned->load() ? 0 : 1;
  return n;
}

bool WorkerGroup::wait(int64_t millis) {
  {
    std::unique_lock<std::mutex> lock(returns_->mu);
    // Zero or a negative `millis` tests once without sleeping.
    returns_->cv.wait_for(lock, std::chrono::milliseconds(millis > 0 ? millis : 0), [&] { return running() == 0; });
  }
  joinReturned();
  return threads_.empty();
}

void WorkerGroup::joinReturned() {
  std::vector<Entry> kept;
  for (Entry& e : threads_) {
    if (e.returned->load()) {
      // Blocks only briefly, as the body is already done.
      e.thread.join();
    } else {
      kept.push_back(std::move(e));
    }
  }
  threads_ = std::move(kept);
}

}  // namespace tonvari
