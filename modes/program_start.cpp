/*
 * Decides what happens when the program starts and, if the start-up mode is to be applied, carries
 * that out. The window side calls startProgramApply, which logs the configuration and the
 * decision; an apply plan then goes to programStartWorker with the same configuration. The worker
 * runs performProgramStart, whose scan, apply and defaults reader are passed in so that they can
 * be replaced. The plan's generation and expiry travel unchanged into the guard seed.
 */
#include "modes/program_start.h"

#include "audio/inventory.h"
#include "audio/signatures.h"
#include "config/config_source.h"
#include "core/diagnostic_log.h"
#include "core/records.h"
#include "platform/system.h"

namespace tonvari::modes {

ProgramStartPlan decideProgramStart(const Config& config, bool preview, bool busy, uint64_t generation,
                                    const Time& now) {
  ProgramStartPlan plan;
  if (preview) {
    plan.action = ProgramStartAction::modeReadPreview;
  } else if (!startupModeApplies(config)) {
    plan.action = ProgramStartAction::modeReadDisabled;
  } else if (busy) {
    plan.action = ProgramStartAction::ignoredBusy;
  } else {
    plan.action = ProgramStartAction::apply;
    plan.mode = config.StartupMode;
    plan.generation = generation;
    // Guard seconds become nanoseconds: 30 gives 30,000,000,000, so a decision at 1 s expires at
    // 31 s. The time runs from the decision, so the scan and the apply use up part of it.
    plan.expires = timeAfter(now, config.StartupModeGuardSeconds * 1000000000LL);
  }
  return plan;
}

ProgramStartPlan startProgramApply(const Config& config, bool preview, bool busy, uint64_t generation,
                                   const Time& now) {
  json::Value fields = audioConfigFields(config);
  core::audioDiagnosticRecord("program.start.config", 0, platform::now(), fields);
  ProgramStartPlan plan = decideProgramStart(config, preview, busy, generation, now);
  switch (plan.action) {
    case ProgramStartAction::modeReadPreview:
      core::appendDiagnosticLog("program.start auto_apply=skipped reason=preview");
      break;
    case ProgramStartAction::modeReadDisabled: core::appendDiagnosticLog("program.start auto_apply=disabled"); break;
    case ProgramStartAction::ignoredBusy: break;
    case ProgramStartAction::apply:
      core::appendDiagnosticLog("program.start auto_apply=start mode=%s", plan.mode);
      break;
  }
  return plan;
}

SwitchResult performProgramStart(uint64_t generation, const Time& expires, const ProgramStartScan& scan,
                                 const ProgramStartApplyStep& apply, const ProgramStartDefaultsReader& readDefaults,
                                 const Config& config) {
  std::string mode = config.StartupMode;
  Result<std::vector<AudioDevice>> devices = scan();
  if (!devices.ok()) return {mode, "", devices.error(), nullptr};

  audio::ModeMapping mapping = audio::resolveMode(*devices, mode, config);
  // Only the headset has a fallback. Changing mode as well as mapping matters: the check, the
  // apply and the result must name the speakers, and the guard test below relies on the difference
  // from StartupMode.
  if (mode == "headset" && !mapping.Output) {
    mapping = audio::resolveMode(*devices, "speaker", config);
    core::appendDiagnosticLog("program.start headset_unavailable action=speaker_fallback");
    mode = "speaker";
  }
  const AudioDevice* output = audio::mappingOutput(mapping);
  const AudioDevice* input = audio::mappingInput(mapping);
  // This runs before the apply, so a refused configuration leaves the defaults as they were.
  if (Error e = validateDistinctModeOutput(mode, output, input, *devices, config)) return {mode, "", e, nullptr};

  ApplyResult applied = apply(mode, output, input, audio::VolumeTrigger::programStart, "program_start", config);
  SwitchResult result{mode, applied.text, applied.error, nullptr};
  // After a fallback, mode is "speaker" while StartupMode is still "headset", so no seed is made.
  const bool guarded = !applied.error && mode == config.StartupMode && !config.loadError &&
                       startupModeApplies(config) && config.StartupModeGuardSeconds >= 1 &&
                       config.StartupModeGuardSeconds <= kStartupGuardMaxSeconds;
  if (guarded) {
    auto seed = std::make_shared<StartupGuardSeed>();
    seed->cfg = config;
    seed->target = mapping;
    // Must come after the apply, so that the snapshot holds the defaults it left behind.
    seed->defaults = readDefaults();
    seed->expires = expires;
    seed->generation = generation;
    result.startupGuard = std::move(seed);
  }
  return result;
}

SwitchResult programStartWorker(const ProgramStartPlan& plan, const Config& config) {
  SwitchResult r = performProgramStart(
      plan.generation, plan.expires, [] { return audio::enumerateAudioDevices(); }, applyConfiguredMapping,
      [] { return audio::readDiagnosticDefaults(); }, config);
  json::Value fields = json::Value::object();
  // The two modes differ after a fallback: requested "headset", applied "speaker".
  fields.set("requested_mode", plan.mode);
  fields.set("applied_mode", r.mode);
  fields.set("success", !r.error);
  fields.set("error", r.error ? core::audioShort(r.error.text()) : std::string());
  core::audioDiagnosticRecord("program.start.result", 0, platform::now(), fields);
  return r;
}

}  // namespace tonvari::modes
