#pragma once
// Starting a worker thread for the switcher: the thread runs one job, which
// puts its one result into its queue and posts the window. A thread that
// cannot start is reported, not thrown.

#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include "support/error.h"
#include "support/format.h"

namespace tonvari::switcher {

// Starts `job` on a detached thread; "start worker: <why>" when the system
// refuses a new thread (then the job never runs).
inline Error startWorkerThread(std::function<void()> job) {
  try {
    std::thread(std::move(job)).detach();
  } catch (const std::system_error& e) {
    return Error(format("start worker: %s", e.what()));
  }
  return Error();
}

}  // namespace tonvari::switcher
