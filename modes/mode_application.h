#pragma once
// The one pipeline that applies a mode: the apply bracket, default endpoints,
// then volume and mute; and the checks that keep two modes off one output.

#include <map>
#include <string>
#include <vector>

#include "audio/device.h"
#include "audio/volume.h"
#include "config/config.h"
#include "core/window_messages.h"
#include "support/error.h"

namespace tonvari::modes {

// Applies a resolved mode; the Korean result text, or the error (the text may
// still be set after a partial failure of the volume step).
struct ApplyResult {
  std::string text;
  Error error;
};
ApplyResult applyConfiguredMapping(const std::string& mode, const AudioDevice* output, const AudioDevice* input,
                                   audio::VolumeTrigger trigger, const std::string& triggerLabel, const Config& config);

// The command-line entry ("--speaker", "--headset", "--usb").
Result<std::string> applyMode(const std::string& mode);
// Applies the configured start-up mode for the supervising agent.
Result<std::string> applyStartupModeForAgent(const Config& config);

Error validateDistinctModeOutput(const std::string& mode, const AudioDevice* output, const AudioDevice* input,
                                 const std::vector<AudioDevice>& devices, const Config& config);
Error validateDistinctResolvedOutput(const std::string& mode, const std::map<std::string, const AudioDevice*>& outputs);
bool automaticSharedOutputOnly(const std::vector<AudioDevice>& devices, const std::string& mode,
                               const std::map<std::string, const AudioDevice*>& outputs, const Config& config);

struct DefaultRolesMode {
  std::string mode;  // empty: no mode (none matches, or ambiguous)
  bool defaultsDiffer = false;
};
// `candidates` maps "speaker", "usb", "headset" to the endpoint id each resolves to.
DefaultRolesMode modeForDefaultRoles(const std::string& consoleID, const std::string& multimediaID,
                                     const std::map<std::string, std::string>& candidates);
std::string modeForCurrentOutput(const std::string& endpointID, const std::map<std::string, std::string>& candidates);

// The switcher's window message that stops its startup guard before devices change.
using core::kMessageManualSelection;
// How long a command-line switch waits for the switcher to take 0x8053.
inline constexpr uint32_t kManualSelectionTimeoutMs = 2000;

}  // namespace tonvari::modes
