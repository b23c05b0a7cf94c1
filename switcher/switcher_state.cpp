/*
 * Counts running workers under one mutex so that the window thread can sleep until the count is
 * zero, and copies the face's geometry inputs out of the state.
 */
#include "switcher/switcher_state.h"

#include <chrono>

namespace tonvari::switcher {

void SwitcherChannel::workerStarted() {
  std::lock_guard<std::mutex> lock(mu_);
  ++running_;
}

void SwitcherChannel::workerEnded() {
  std::lock_guard<std::mutex> lock(mu_);
  // An unmatched end leaves the count at zero; a negative one would never satisfy the wait.
  if (running_ > 0) --running_;
  if (running_ == 0) idle_.notify_all();
}

bool SwitcherChannel::waitForWorkers(int64_t millis) {
  std::unique_lock<std::mutex> lock(mu_);
  return idle_.wait_for(lock, std::chrono::milliseconds(millis), [&] { return running_ == 0; });
}

int SwitcherChannel::runningWorkers() const {
  std::lock_guard<std::mutex> lock(mu_);
  return running_;
}

FaceLayout faceLayoutOf(const SwitcherState& state) {
  return FaceLayout{state.themeName, state.scale, state.config.ShowEarsetButton, state.config.DisableSwitcherClose};
}

}  // namespace tonvari::switcher
