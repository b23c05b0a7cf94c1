#pragma once
// The program-start apply: once the switcher is shown it either applies the
// configured start-up mode (falling back from an absent headset to the
// speakers) and, when exactly that mode was applied, hands a seed to the
// startup mode guard; or, when the start-up apply is off or the switcher is a
// preview, only reads which mode is active.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/defaults_snapshot.h"
#include "audio/device.h"
#include "audio/volume.h"
#include "config/config.h"
#include "modes/mode_application.h"
#include "modes/startup_guard.h"
#include "modes/switch_result.h"
#include "support/error.h"
#include "support/time.h"

namespace tonvari::modes {

// The status label while the start-up mode is applied.
inline constexpr std::string_view kProgramStartApplyingText = "시작 모드 적용 중…";

enum class ProgramStartAction {
  modeReadPreview,   // a preview switcher: "auto_apply=skipped reason=preview", then the mode read
  modeReadDisabled,  // the start-up apply is off: "auto_apply=disabled", then the mode read
  ignoredBusy,       // an operation is in progress: nothing happens
  apply,             // start the worker (programStartWorker)
};

// What the window does at program start, and for an apply its inputs.
struct ProgramStartPlan {
  ProgramStartAction action = ProgramStartAction::modeReadDisabled;
  std::string mode;         // the start-up mode
  uint64_t generation = 0;  // the guard generation at the decision
  Time expires;             // the decision time + the guard seconds
};

// The decision alone: preview first, then the start-up apply being off
// (a configuration with a load error counts as off), then busy.
ProgramStartPlan decideProgramStart(const Config& config, bool preview, bool busy, uint64_t generation,
                                    const Time& now);

// The decision on the window thread with its traces: records
// "program.start.config" and writes the "program.start auto_apply=..." line
// of the chosen action. The window then starts the mode read (modeRead*),
// or sets busy, disables 401 and 402, shows kProgramStartApplyingText and
// starts a worker running programStartWorker (apply).
ProgramStartPlan startProgramApply(const Config& config, bool preview, bool busy, uint64_t generation, const Time& now);

using ProgramStartScan = std::function<Result<std::vector<AudioDevice>>()>;
using ProgramStartApplyStep =
    std::function<ApplyResult(const std::string& mode, const AudioDevice* output, const AudioDevice* input,
                              audio::VolumeTrigger trigger, const std::string& triggerLabel, Config config)>;
using ProgramStartDefaultsReader = std::function<audio::DefaultsSnapshot()>;

// Scans, resolves the start-up mode (an unresolved headset falls back to the
// speakers with "program.start headset_unavailable action=speaker_fallback"),
// checks the modes' outputs are distinct and applies with trigger 1
// "program_start". A guard seed is attached only when the apply succeeded,
// the start-up mode itself was applied, the configuration has no load error,
// the start-up apply is on and 1..120 guard seconds are set; it carries the
// applied devices and a snapshot read right after the apply.
SwitchResult performProgramStart(uint64_t generation, const Time& expires, const ProgramStartScan& scan,
                                 const ProgramStartApplyStep& apply, const ProgramStartDefaultsReader& readDefaults,
                                 const Config& config);

// The worker's body: performProgramStart with the real scan, apply and
// defaults reader, then the "program.start.result" record. The caller puts
// the result into the switch-result queue and posts 0x8002; on success the
// window hands result.startupGuard to StartupGuardController::start.
SwitchResult programStartWorker(const ProgramStartPlan& plan, const Config& config);

}  // namespace tonvari::modes
