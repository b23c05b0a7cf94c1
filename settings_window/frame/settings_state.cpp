/*
 * Counts running workers under one mutex and lets a caller wait, for a limited time, until the
 * count is zero.
 */
#include "settings_window/frame/settings_state.h"

#include <chrono>

namespace tonvari::settings_window {

void SettingsChannel::workerStarted() {
  std::lock_guard<std::mutex> lock(mu_);
  ++running_;
}

void SettingsChannel::workerEnded() {
  std::lock_guard<std::mutex> lock(mu_);
  if (running_ > 0) --running_;
  if (running_ == 0) idle_.notify_all();
}

bool SettingsChannel::waitForWorkers(int64_t millis) {
  std::unique_lock<std::mutex> lock(mu_);
  // Returns true at once when nothing runs; false means the time ran out with workers still
  // counted.
  return idle_.wait_for(lock, std::chrono::milliseconds(millis), [&] { return running_ == 0; });
}

int SettingsChannel::runningWorkers() const {
  std::lock_guard<std::mutex> lock(mu_);
  return running_;
}

}  // namespace tonvari::settings_window
