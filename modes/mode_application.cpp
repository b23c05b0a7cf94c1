/*
 * Switches the default audio endpoints and their volumes to a named mode, and tells which mode the
 * present defaults stand for. Both entry points open an audio session, scan the devices, resolve
 * the mode against a config and hand the result to applyConfiguredMapping, which writes the
 * defaults first and the volumes second. The distinct-output checks and the mode lookup stand
 * apart from that path: they compare endpoint ids without regard to case and change no device.
 */
#include "modes/mode_application.h"

#include <set>

#include "audio/audio_session.h"
#include "audio/classification.h"
#include "audio/default_endpoint.h"
#include "audio/inventory.h"
#include "audio/signatures.h"
#include "config/current.h"
#include "core/diagnostic_log.h"
#include "core/process.h"
#include "core/window_messages.h"
#include "diagnostics/observation.h"
#include "platform/ui.h"
#include "support/format.h"
#include "support/korean.h"
#include "support/utf.h"

namespace tonvari::modes {

namespace {

// The order matters to modeForCurrentOutput: headset comes last, so a match on it can be tested
// against the modes before it. "earset" is not listed.
constexpr const char* kOutputModes[] = {"speaker", "usb", "headset"};

bool hasSavedOutput(const Config& config, const std::string& mode) {
  auto it = config.Profiles.find(mode);
  return it != config.Profiles.end() && it->second.Output.has_value();
}

bool hasSavedInput(const Config& config, const std::string& mode) {
  auto it = config.Profiles.find(mode);
  return it != config.Profiles.end() && it->second.Input.has_value();
}

}  // namespace

ApplyResult applyConfiguredMapping(const std::string& mode, const AudioDevice* output, const AudioDevice* input,
                                   audio::VolumeTrigger trigger, const std::string& triggerLabel,
                                   const Config& config) {
  // A config that failed to load is refused before the begin record, so this exit leaves neither a
  // record nor a changed device.
  if (config.loadError) return {"", config.loadError};
  diagnostics::ApplyDescription apply{mode, output, input, audio::volumeTriggerName(trigger), triggerLabel};
  // The begin record reaches the log at once, so that an apply that hangs in
  // a device call still shows where it stopped; the rest of the apply (default
  // writes, volumes, end and the observations after it) reaches each log in
  // one append.
  const int64_t operation = diagnostics::beginAudioDiagnosticApply(apply, config);
  core::LogBatch batch;
  // Each return after the begin record goes through here, so that a begin is paired with an end
  // that carries the same operation id and the final error.
  auto finish = [operation](ApplyResult r) {
    diagnostics::finishAudioDiagnosticApply(operation, r.error);
    return r;
  };

  if (Error e = validateVolumeSettings(config.Volume)) return finish({"", e});
  Result<std::string> mapped = audio::applyMapping(mode, output, input);
  if (!mapped.ok()) return finish({"", mapped.error()});

  // Earset records through the headset's microphone, so whether its input was chosen by hand is
  // looked up in the headset profile. The setter below still gets the unchanged mode name.
  const std::string volumeMode = mode == "earset" ? "headset" : mode;
  // With no saved input, a missing microphone is only noted in the text; with a saved one it
  // becomes a volume error.
  const bool automaticInput = !hasSavedInput(config, volumeMode);
  const audio::AudioStatesResult volume = audio::applyModeAudioStatesWithSetter(
      mode, output, input, config.Volume, trigger, automaticInput, audio::setEndpointAudioState);
  std::string text = *mapped;
  if (!volume.text.empty()) text += "\r\n" + volume.text;
  // The default endpoints are already switched at this point and are not rolled back, so the text
  // is returned along with the error.
  if (volume.error) return finish({text, errorf("장치 전환 완료 · 볼륨 일부 적용 실패: %w", volume.error)});
  return finish({text, Error()});
}

Result<std::string> applyMode(const std::string& mode) {
  const platform::WindowHandle switcher = platform::findWindow(core::kSwitcherWindowClass);
  if (switcher != 0) {
    // Synchronous, so that the switcher's startup guard stops before the
    // devices change; bounded, so that a hung switcher never hangs this switch.
    Result<intptr_t> sent = platform::sendMessageTimeout(switcher, kMessageManualSelection, 0, 0,
                                                         kManualSelectionTimeoutMs);
    // A failed or timed-out signal is only logged; the switch goes on without the switcher's
    // answer.
    if (!sent.ok()) core::appendDiagnosticLog("mode.manual_selection signal_failed error=%q", sent.error().text());
  }
  // One apartment, enumerator and policy object for the scan, the switch, its
  // verification, the volumes and the records' default snapshots.
  audio::AudioSession session;
  Result<std::vector<AudioDevice>> devices = audio::enumerateAudioDevices();
  if (!devices.ok()) return devices.error();
  // One copy serves both the resolving and the applying, so the two steps work from the same
  // settings.
  const Config config = currentConfigCopy();
  const audio::ModeMapping mapping = audio::resolveMode(*devices, mode, config);
  ApplyResult r = applyConfiguredMapping(mode, audio::mappingOutput(mapping), audio::mappingInput(mapping),
                                         audio::VolumeTrigger::manualOrAgent, "command_mode", config);
  if (r.error) return r.error;
  return r.text;
}

// Compares the output of `mode` with the other listed modes and returns an error naming the first
// one on the same endpoint. A mode that is absent or null in `outputs` has nothing to collide
// with.
Error validateDistinctResolvedOutput(const std::string& mode,
                                     const std::map<std::string, const AudioDevice*>& outputs) {
  auto given = outputs.find(mode);
  if (given == outputs.end() || given->second == nullptr) return Error();
  const AudioDevice& output = *given->second;
  for (const char* other : kOutputModes) {
    if (other == mode) continue;
    auto it = outputs.find(other);
    if (it == outputs.end() || it->second == nullptr) continue;
    if (equalFold(it->second->ID, output.ID)) {
      return errorf("%s %s 같은 출력 장치(%s)로 지정되어 있습니다. 설정에서 장치를 다시 지정하세요",
                    withParticle(modeLabel(mode), Particle::kWaGwa), withParticle(modeLabel(other), Particle::kIGa),
                    output.Name);
    }
  }
  return Error();
}

// True only if `mode` shares its output with another mode, no mode in that sharing has a saved
// output, and the machine has exactly one output that is not a display. A saved choice means the
// user picked the device, so the sharing is then not put down to automatic fallback.
bool automaticSharedOutputOnly(const std::vector<AudioDevice>& devices, const std::string& mode,
                               const std::map<std::string, const AudioDevice*>& outputs, const Config& config) {
  auto given = outputs.find(mode);
  if (given == outputs.end() || given->second == nullptr || hasSavedOutput(config, mode)) return false;
  bool shared = false;
  for (const auto& [other, device] : outputs) {
    if (other == mode || device == nullptr || !equalFold(device->ID, given->second->ID)) continue;
    if (hasSavedOutput(config, other)) return false;
    shared = true;
  }
  if (!shared) return false;
  // Lower-cased ids in a set count an endpoint once, whatever its case. With no real output at all
  // the size is 0 and the answer is false.
  std::set<std::string> realOutputs;
  for (const AudioDevice& d : devices) {
    if (d.Flow == kFlowOutput && !audio::isDisplayDevice(d)) realOutputs.insert(toLower(d.ID));
  }
  return realOutputs.size() == 1;
}

Error validateDistinctModeOutput(const std::string& mode, const AudioDevice* output, const AudioDevice* input,
                                 const std::vector<AudioDevice>& devices, const Config& config) {
  if (output == nullptr) return Error();
  // Keeps the mappings of the other modes in place for as long as `outputs` points at what
  // mappingOutput returned for them.
  std::map<std::string, audio::ModeMapping> resolved;
  std::map<std::string, const AudioDevice*> outputs;
  outputs[mode] = output;
  for (const char* other : kOutputModes) {
    if (other == mode) continue;
    resolved[other] = audio::resolveMode(devices, other, config);
    outputs[other] = audio::mappingOutput(resolved[other]);
  }
  // The collision is worked out first and then dropped, with a log line, if it is only the
  // automatic sharing of a single real output.
  Error collision = validateDistinctResolvedOutput(mode, outputs);
  if (!collision) return Error();
  if (automaticSharedOutputOnly(devices, mode, outputs, config)) {
    core::appendDiagnosticLog("switcher.shared_output allowed mode=%s endpoint=%q reason=single-render-endpoint", mode,
                              output->ID);
    return Error();
  }
  return collision;
}

// With speaker and usb on one endpoint the earlier entry, speaker, wins; if the headset shares
// with either of them, the result is empty.
std::string modeForCurrentOutput(const std::string& endpointID, const std::map<std::string, std::string>& candidates) {
  if (endpointID.empty()) return {};
  std::string found;
  for (const char* mode : kOutputModes) {
    auto it = candidates.find(mode);
    if (it == candidates.end() || it->second.empty() || !equalFold(it->second, endpointID)) continue;
    if (found.empty()) {
      found = mode;
    } else if (std::string_view(mode) == "headset") {
      return {};  // the headset and another mode share the output: ambiguous
    }
  }
  return found;
}

DefaultRolesMode modeForDefaultRoles(const std::string& consoleID, const std::string& multimediaID,
                                     const std::map<std::string, std::string>& candidates) {
  // The multimedia role decides and console is only the fallback: console "x" with multimedia "c"
  // gives the mode whose candidate is "C".
  const std::string& observed = multimediaID.empty() ? consoleID : multimediaID;
  DefaultRolesMode out;
  out.mode = modeForCurrentOutput(observed, candidates);
  // A missing role is not a difference, so both ids must be present before they are compared.
  out.defaultsDiffer = !consoleID.empty() && !multimediaID.empty() && !equalFold(consoleID, multimediaID);
  return out;
}

// Follows the same path as applyMode, but takes the config from the caller, sends the switcher no
// message and labels its records "agent_apply_current".
Result<std::string> applyStartupModeForAgent(const Config& config) {
  audio::AudioSession session;
  Result<std::vector<AudioDevice>> devices = audio::enumerateAudioDevices();
  if (!devices.ok()) return devices.error();
  const audio::ModeMapping mapping = audio::resolveMode(*devices, config.StartupMode, config);
  modes::ApplyResult r = modes::applyConfiguredMapping(
      config.StartupMode, audio::mappingOutput(mapping), audio::mappingInput(mapping),
      audio::VolumeTrigger::manualOrAgent, "agent_apply_current", config);
  if (r.error) return r.error;
  return r.text;
}

}  // namespace tonvari::modes
