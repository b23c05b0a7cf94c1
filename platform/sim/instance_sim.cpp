// Named mutexes of the simulated seat: process-local, with the same
// "already existed" answer as CreateMutexW.
#include "platform/instance.h"
#include "platform/sim/seat.h"

#include <utility>

namespace tonvari::platform {

Result<NamedMutex> createNamedMutex(std::string_view name) {
  return sim::withSeat([&](sim::Seat& s) -> Result<NamedMutex> {
    logCall(s, "CreateMutex " + std::string(name));
    for (const std::string& refused : s.refusedMutexNames) {
      if (refused == name) return Error("Access is denied.");
    }
    const uintptr_t h = s.nextHandle++;
    int& refs = s.mutexRefs[std::string(name)];
    const bool existed = refs > 0;
    refs++;
    s.mutexHandles[h] = std::string(name);
    return NamedMutex{h, existed};
  });
}

void NamedMutex::close() {
  const uintptr_t handle = std::exchange(handle_, 0);
  if (handle == 0) return;
  sim::withSeat([&](sim::Seat& s) {
    auto it = s.mutexHandles.find(handle);
    if (it == s.mutexHandles.end()) return;
    logCall(s, "CloseHandle " + it->second);
    if (--s.mutexRefs[it->second] <= 0) s.mutexRefs.erase(it->second);
    s.mutexHandles.erase(it);
  });
}

}  // namespace tonvari::platform
