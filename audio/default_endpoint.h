#pragma once
// Making an endpoint the Windows default for the three roles, proving it, and
// turning a resolved mode into its result text.

#include <functional>
#include <string>

#include "audio/device.h"
#include "support/error.h"

namespace tonvari::audio {

inline constexpr int kRoleCount = 3;  // console, multimedia, communications
inline constexpr int kVerifyAttempts = 8;
inline constexpr int kVerifyWaitMillis = 40;

std::string roleName(int role);

using defaultGuard = std::function<Error()>;
using roleFilter = std::function<bool(int role)>;

// Writes `id` as the default for every role the filter allows (all without
// one), asking the guard before COM and before each role.
Error setDefaultEndpointGuarded(const std::string& id, const defaultGuard& guard = {}, const roleFilter& filter = {});
Result<std::string> getDefaultEndpointID(int flow, int role);
// Up to eight reads of all three roles, 40 ms apart.
Error verifyDefaultEndpoint(const std::string& id, int flow);
// Output first (set and verified), then the input; the Korean result text.
Result<std::string> applyMapping(const std::string& mode, const AudioDevice* output, const AudioDevice* input);

}  // namespace tonvari::audio
