/*
 * Stands in for launching Notepad and system programs by keeping lists in memory. The platform
 * functions append to one of two lists in a single process-wide state, or return an injected
 * error; the sim functions read, clear and set up that state. Each of them holds the same mutex
 * for its whole body, so calls from several threads do not interleave. The two kinds of launch
 * have separate lists and separate failures, and clearing a list leaves its failure set.
 */
#include "platform/sim/shell_open_sim.h"

#include <mutex>

#include "platform/shell_open.h"

namespace tonvari {

namespace {

struct NotepadState {
  std::mutex mu;
  std::vector<std::string> launches;
  std::optional<std::string> failure;
  std::vector<sim::SystemProgramLaunch> programs;
  std::optional<std::string> programFailure;
};

NotepadState& state() {
  static NotepadState s;
  return s;
}

}  // namespace

namespace sim {

std::vector<std::string> notepadLaunches() {
  std::lock_guard<std::mutex> lock(state().mu);
  // The copy is made before the lock is released, so the caller's list stays unchanged by later
  // launches.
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

std::vector<SystemProgramLaunch> systemProgramLaunches() {
  std::lock_guard<std::mutex> lock(state().mu);
  return state().programs;
}

void clearSystemProgramLaunches() {
  std::lock_guard<std::mutex> lock(state().mu);
  state().programs.clear();
}

void failSystemProgramLaunches(std::optional<std::string> error) {
  std::lock_guard<std::mutex> lock(state().mu);
  state().programFailure = std::move(error);
}

}  // namespace sim

namespace platform {

Error openWithNotepad(const std::string& path) {
  std::lock_guard<std::mutex> lock(state().mu);
  // The failure is read, not used up: every call fails until it is set to nullopt, and a failed
  // call adds nothing to the list.
  if (state().failure) return Error(*state().failure);
  state().launches.push_back(path);
  return Error();
}

Error startSystemProgram(const std::string& program, const std::vector<std::string>& args) {
  std::lock_guard<std::mutex> lock(state().mu);
  if (state().programFailure) return Error(*state().programFailure);
  state().programs.push_back({program, args});
  return Error();
}

}  // namespace platform

}  // namespace tonvari
