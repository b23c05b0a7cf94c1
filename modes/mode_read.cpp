/*
 * Works out which mode the current playback defaults stand for and returns its key with a text to
 * show. It scans the devices, reads the console and multimedia defaults, resolves the three modes
 * to outputs and matches the IDs. When the scan or both reads fail, the result keeps its starting
 * values and the closing log line carries the error.
 */
#include "modes/mode_read.h"

#include <map>
#include <vector>

#include "audio/classification.h"
#include "audio/default_endpoint.h"
#include "audio/inventory.h"
#include "audio/signatures.h"
#include "core/diagnostic_log.h"
#include "modes/mode_application.h"
#include "platform/audio.h"

namespace tonvari::modes {

ModeReadResult readCurrentMode(const Config& config) {
  ModeReadResult result{"", kModeReadUnknownText};
  Result<std::vector<AudioDevice>> devices = audio::enumerateAudioDevices();
  std::string observed;
  Error readError;
  if (!devices.ok()) {
    readError = devices.error();
  } else {
    Result<std::string> console = audio::getDefaultEndpointID(kFlowOutput, platform::kERoleConsole);
    Result<std::string> multimedia = audio::getDefaultEndpointID(kFlowOutput, platform::kERoleMultimedia);
    // A role that could not be read goes on as an empty ID, so matching still runs when only one
    // of the two reads worked.
    const std::string consoleID = console.ok() ? *console : std::string();
    const std::string multimediaID = multimedia.ok() ? *multimedia : std::string();
    core::appendDiagnosticLog(
        "program.start default_console=%q default_multimedia=%q console_error=%q multimedia_error=%q", consoleID,
        multimediaID, console.ok() ? std::string() : console.error().text(),
        multimedia.ok() ? std::string() : multimedia.error().text());
    // A multimedia error appears only in the line above. If just the console read fails, a mode
    // may still be found, and the closing line then holds both that mode and the console error.
    if (!console.ok()) readError = console.error();
    if (console.ok() || multimedia.ok()) {
      std::map<std::string, std::string> candidates;
      for (const char* mode : {"speaker", "usb", "headset"}) {
        const audio::ModeMapping mapping = audio::resolveMode(*devices, mode, config);
        // A mode that resolves to no output is left out of the candidates.
        if (const AudioDevice* out = audio::mappingOutput(mapping)) {
          candidates[mode] = out->ID;
          core::appendDiagnosticLog("program.start mode_candidate=%s endpoint=%q", mode, out->ID);
        }
      }
      const DefaultRolesMode found = modeForDefaultRoles(consoleID, multimediaID, candidates);
      observed = found.mode;
      result.mode = found.mode;
      if (!found.mode.empty()) {
        result.text = modeLabel(found.mode) + " 사용 중";
        if (found.defaultsDiffer) result.text += " · 일반용 기본 출력은 다름";
      } else {
        result.text = kModeReadNoMatchText;
      }
    }
  }
  core::appendDiagnosticLog("program.start observed_mode=%s error=%q", observed,
                            readError ? readError.text() : std::string());
  return result;
}

}  // namespace tonvari::modes
