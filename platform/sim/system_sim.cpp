// The seat's answers to the machine facts it models.
#include "platform/posix/posix_system.h"
#include "platform/sim/seat.h"
#include "platform/system.h"

namespace tonvari::sim {
// Answers the machine queries of platform/system.h from the simulated seat, reading its state
// inside withSeat. The executable path, the addresses and the host name are optional there: when
// one is unset, the posix helper supplies the real value after withSeat has returned. Session,
// screen size and work area come from the seat alone.
bool simulatesMachine() { return true; }
}  // namespace tonvari::sim

namespace tonvari::platform {

Result<uint32_t> processSessionId() {
  return sim::withSeat([](sim::Seat& s) -> Result<uint32_t> {
    if (s.sessionError) return Error(*s.sessionError);
    return s.session;
  });
}

Result<std::string> executablePath() {
  std::optional<std::string> path = sim::withSeat([](sim::Seat& s) { return s.executablePath; });
  if (path) return *path;
  return posix::realExecutablePath();
}

Result<std::vector<std::string>> interfaceAddresses() {
  // A list that is set but empty still counts as the answer; only an unset one reaches the real
  // interfaces.
  std::optional<std::vector<std::string>> ipv4 = sim::withSeat([](sim::Seat& s) { return s.ipv4; });
  if (ipv4) return *ipv4;
  return posix::realInterfaceAddresses();
}

Result<std::pair<int32_t, int32_t>> primaryScreenSize() {
  return sim::withSeat([](sim::Seat& s) { return std::make_pair(s.screenWidth, s.screenHeight); });
}

Result<ScreenRect> primaryWorkArea() {
  return sim::withSeat([](sim::Seat& s) {
    return ScreenRect{s.workArea[0], s.workArea[1], s.workArea[2], s.workArea[3]};
  });
}

Result<std::string> hostName() {
  std::optional<std::string> name = sim::withSeat([](sim::Seat& s) { return s.machineName; });
  if (name) return *name;
  return posix::realHostName();
}

}  // namespace tonvari::platform
