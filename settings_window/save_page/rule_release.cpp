/*
 * Releases the seat in steps that each build on the one before: the marker, the configuration
 * loaded again, the device list, the mapping of the start-up mode and its application.
 */
#include "settings_window/save_page/rule_release.h"

#include <mutex>

#include "audio/classification.h"
#include "audio/inventory.h"
#include "audio/signatures.h"
#include "config/loading.h"
#include "config/seat_saving.h"
#include "modes/mode_application.h"
#include "modes/switch_lock.h"

namespace tonvari::settings_window {

namespace {

// Turns each CRLF into a dot separator, so "a\r\nb" becomes "a · b"; a lone \r or \n is copied
// unchanged.
std::string joinedWithDots(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text.compare(i, 2, "\r\n") == 0) {
      out += " · ";
      i++;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

RuleReleaseResult clearCurrentRuleAndApply() {
  SeatSaveResult marker = saveMachineSharedMarker();
  if (marker.error) return {"", marker.error};
  // Loaded only after the marker is written, or the released rule could still shape it.
  const Config config = loadConfig();
  // Held to the end, so the devices listed are the ones applied under the same lock.
  std::lock_guard<std::mutex> hold(modes::switchLock());
  Result<std::vector<AudioDevice>> devices = audio::enumerateAudioDevices();
  if (!devices.ok()) return {std::string(kRuleReleasedText), devices.error()};
  const audio::ModeMapping mapping = audio::resolveMode(*devices, config.StartupMode, config);
  modes::ApplyResult applied = modes::applyConfiguredMapping(
      config.StartupMode, audio::mappingOutput(mapping), audio::mappingInput(mapping),
      audio::VolumeTrigger::manualOrAgent, "clear_current_rule", config);
  if (applied.error) return {std::string(kRuleReleasedText), applied.error};
  return {std::string(kRuleReleasedText) + " | 이 PC: " + joinedWithDots(applied.text), Error()};
}

}  // namespace tonvari::settings_window
