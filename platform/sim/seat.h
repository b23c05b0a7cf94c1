#pragma once
// The simulated seat: a model of one PC for the native build and the tests.
// It answers the Windows-only parts of the platform seam (session, windows by
// class, named mutexes, message boxes) and overrides host facts (machine name)
// when its description sets them.
//
// The description is a JSON file named by TONVARI_SIM_MACHINE; without it the
// built-in seat is used. Keys read here: "machine_name", "session",
// "session_error" (ProcessIdToSessionId fails with this text). README.md
// documents every key.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/error.h"

namespace tonvari::sim {

struct PostedMessage {
  uintptr_t window = 0;
  uint32_t message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
  bool sent = false;  // SendMessage rather than PostMessage
};

struct SimWindow {
  std::string className;
  uintptr_t lastActivePopup = 0;  // 0: the window itself
  int restoreCount = 0;
  int foregroundCount = 0;
};

struct MessageBoxShown {
  uintptr_t owner = 0;
  std::string text;
  std::string caption;
  bool error = false;
};

struct Seat {
  std::optional<std::string> machineName;  // unset: the real host name
  std::optional<std::string> executablePath;  // unset: the real one (tests move it)
  uint32_t session = 1;
  std::optional<std::string> sessionError;

  std::map<uintptr_t, SimWindow> windows;
  uintptr_t nextHandle = 0x1000;
  std::map<std::string, int> mutexRefs;         // name -> open handles
  std::map<uintptr_t, std::string> mutexHandles;  // handle -> name
  std::vector<PostedMessage> messages;
  std::vector<MessageBoxShown> messageBoxes;
  std::vector<std::string> calls;  // one entry per seam call, for tests
  // Called before each findWindow with the class asked for; tests use it to
  // let a window appear after a number of attempts.
  std::function<void(Seat&, const std::string&)> beforeFindWindow;
  std::vector<std::string> refusedMutexNames;  // createNamedMutex of these fails
};

// Runs `f` on the seat under its lock. The seat is loaded on first use.
template <class F>
auto withSeat(F&& f);

std::mutex& seatMutex();
Seat& seatUnlocked();  // the seat; hold seatMutex()

// Replaces the seat (tests).
void resetSeat(Seat seat = Seat{});
// Parses a description into a seat.
Result<Seat> parseSeatDescription(std::string_view json);

// A window of `className`, as the switcher or settings window would create.
uintptr_t addWindow(const std::string& className);
void removeWindow(uintptr_t handle);

template <class F>
auto withSeat(F&& f) {
  std::lock_guard<std::mutex> lock(seatMutex());
  return f(seatUnlocked());
}

}  // namespace tonvari::sim
