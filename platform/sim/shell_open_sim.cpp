#include "platform/sim/shell_open_sim.h"

#include <mutex>

#include "platform/shell_open.h"

namespace tonvari {

namespace {

struct notepadState {
  std::mutex mu;
  std::vector<std::string> launches;
  std::optional<std::string> failure;
};

notepadState& state() {
  static notepadState s;
  return s;
}

}  // namespace

namespace sim {

std::vector<std::string> notepadLaunches() {
  std::lock_guard<std::mutex> lock(state().mu);
  return state().launches;
}

void clearNotepadLaunches() {
  std::lock_guard<std::mutex> lock(state().mu);
  state().launches.clear();
}

void failNotepadLaunches(std::optional<std::string> error) {
  std::lock_guard<std::mutex> lock(state().mu);
  state().failure = std::move(error);
}

}  // namespace sim

namespace platform {

Error openWithNotepad(const std::string& path) {
  std::lock_guard<std::mutex> lock(state().mu);
  if (state().failure) return Error(*state().failure);
  state().launches.push_back(path);
  return Error();
}

}  // namespace platform

}  // namespace tonvari
