/*
 * Turns a press on the switcher into changed default devices, with a diagnostic record before and
 * after. One configuration snapshot and one device scan serve the whole request: the requested
 * mode becomes an actual mode, that mode resolves to an output and an input, the choice is
 * checked, and applyConfiguredMapping carries it out. A failure at any of these steps comes back
 * in the result together with the mode that was tried.
 */
#include "modes/user_switch.h"

#include <array>
#include <string_view>
#include <vector>

#include "audio/classification.h"
#include "audio/inventory.h"
#include "audio/signatures.h"
#include "audio/volume.h"
#include "config/config_source.h"
#include "config/loading.h"
#include "core/diagnostic_log.h"
#include "core/records.h"
#include "core/storage.h"
#include "modes/mode_application.h"
#include "platform/system.h"
#include "support/json.h"

namespace tonvari::modes {
namespace {

constexpr std::array<std::string_view, 6> kEarsetCapableThemes = {"glass-dock",    "mecha-core",    "gaming-deck",
                                                                  "launcher-gold", "premium-light", "launcher-indigo"};

// Null means the mapping has no such device; it is then logged as an empty string.
std::string deviceName(const AudioDevice* d) { return d ? d->Name : std::string(); }
std::string deviceID(const AudioDevice* d) { return d ? d->ID : std::string(); }

// The speaker button's mode: the configured speaker kind.
std::string speakerKind(const std::vector<AudioDevice>& devices, const Config& config) {
  if (config.UserSpeakerMode == "usb") return "usb";
  if (config.UserSpeakerMode == "auto") {
    const bool speakers = audio::mappingOutput(audio::resolveMode(devices, "speaker", config)) != nullptr;
    const bool usb = audio::mappingOutput(audio::resolveMode(devices, "usb", config)) != nullptr;
    // With both outputs or neither present, "auto" stays on "speaker", and so does an unknown
    // kind.
    if (!speakers && usb) return "usb";
  }
  return "speaker";
}

}  // namespace

bool isEarsetCapableTheme(const std::string& theme) {
  for (std::string_view t : kEarsetCapableThemes) {
    if (t == theme) return true;
  }
  return false;
}

SwitchResult applyUserMode(const std::string& requestedMode) {
  const Config config = loadConfig();
  json::Value intent = audioConfigFields(config);
  intent.set("requested_mode", requestedMode);
  // Recorded before the scan, so a request that fails there still leaves its intent in the log.
  core::audioDiagnosticRecord("app.intent", 0, platform::now(), intent);

  SwitchResult result{requestedMode, "", Error()};
  // Each return below goes through here, which pairs the intent record with one result record.
  auto finish = [&](SwitchResult r) {
    json::Value fields = json::Value::object();
    fields.set("requested_mode", requestedMode);
    fields.set("resolved_mode", r.mode);
    fields.set("success", !r.error);
    fields.set("error", r.error ? core::audioShort(r.error.text()) : std::string());
    core::audioDiagnosticRecord("app.intent.result", 0, platform::now(), fields);
    return r;
  };

  Result<std::vector<AudioDevice>> devices = audio::enumerateAudioDevices();
  if (!devices.ok()) return finish({result.mode, "", devices.error()});

  // Must come before resolveMode: with the kind "usb", a press on "speaker" is resolved, applied
  // and reported as "usb".
  if (requestedMode == "speaker") result.mode = speakerKind(*devices, config);
  audio::ModeMapping mapping = audio::resolveMode(*devices, result.mode, config);
  if (result.mode == "earset") {
    if (!config.ShowEarsetButton || !isEarsetCapableTheme(config.SwitcherTheme)) {
      return finish({result.mode, "", Error("선택한 테마에서는 이어셋 버튼을 사용할 수 없습니다")});
    }
    // Earset takes its own mapping and skips the distinct-output check, so it may share the
    // speakers' output while recording from the headset.
    mapping = audio::resolveEarsetMode(*devices, config);
  } else if (Error e = validateDistinctModeOutput(result.mode, audio::mappingOutput(mapping),
                                                  audio::mappingInput(mapping), *devices, config)) {
    return finish({result.mode, "", e});
  }
  const AudioDevice* output = audio::mappingOutput(mapping);
  const AudioDevice* input = audio::mappingInput(mapping);
  core::appendDiagnosticLog(
      "switcher.resolve config=%q requested_mode=%s actual_mode=%s output_name=%q output_id=%q input_name=%q "
      "input_id=%q",
      core::portableConfigPath(), requestedMode, result.mode, deviceName(output), deviceID(output), deviceName(input),
      deviceID(input));
  ApplyResult applied = applyConfiguredMapping(result.mode, output, input, audio::VolumeTrigger::userSwitch,
                                               "switcher_button", config);
  return finish({result.mode, applied.text, applied.error});
}

}  // namespace tonvari::modes
