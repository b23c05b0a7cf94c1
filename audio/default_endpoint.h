#pragma once
// Making an endpoint the Windows default for the three roles, proving it, and
// turning a resolved mode into its result text.

#include <functional>
#include <string>
#include <vector>

#include "audio/device.h"
#include "support/error.h"

namespace tonvari::audio {

inline constexpr int kRoleCount = 3;  // console, multimedia, communications
inline constexpr int kVerifyAttempts = 8;
inline constexpr int kVerifyWaitMillis = 40;

std::string roleName(int role);

using DefaultGuard = std::function<Error()>;
using RoleFilter = std::function<bool(int role)>;

// Writes `id` as the default for every role the filter allows (all without
// one), asking the guard before COM and before each role.
Error setDefaultEndpointGuarded(const std::string& id, const DefaultGuard& guard = {}, const RoleFilter& filter = {});
Result<std::string> getDefaultEndpointID(int flow, int role);
// An endpoint just written as the default of its flow.
struct DefaultTarget {
  std::string id;
  int flow = 0;
};
// Up to eight attempts, 40 ms apart, each reading the roles of every target
// that Windows does not report yet (console, multimedia, communications; a
// target's attempt ends at its first role still wrong). A read error ends it
// at once; after eight attempts the first target still wrong is named with
// the multimedia default read once more.
Error verifyDefaultEndpoints(const std::vector<DefaultTarget>& targets);
// The same for one endpoint.
Error verifyDefaultEndpoint(const std::string& id, int flow);
// The output's roles, then the input's, written; then both verified; the
// Korean result text.
Result<std::string> applyMapping(const std::string& mode, const AudioDevice* output, const AudioDevice* input);

}  // namespace tonvari::audio
