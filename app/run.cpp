/*
 * Takes a process from its arguments to an exit code. runProcess sets up the process-wide state,
 * runAudioMain picks the command and puts a start and an exit record around dispatch, and dispatch
 * prepares the configuration before it enters a role. The window roles stay there until they end
 * and report an error in a message box, while the apply roles turn their result into 0 or 1.
 */
#include "app/run.h"

#include "app/command_line.h"
#include "app/explain_rules.h"
#include "app/main.h"
#include "app/resolution_wait.h"
#include "app/settings_role.h"
#include "config/config_source.h"
#include "config/current.h"
#include "config/loading.h"
#include "config/machine_override.h"
#include "config/preview_session.h"
#include "core/diagnostic_log.h"
#include "core/instance_lock.h"
#include "core/launch.h"
#include "core/process.h"
#include "core/records.h"
#include "core/storage.h"
#include "core/version.h"
#include "diagnostics/observers.h"
#include "modes/mode_application.h"
#include "modes/preview_delivery.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "shell/desktop_shortcut.h"
#include "shell/legacy_startup.h"
#include "support/json.h"
#include "support/paths.h"
#include "switcher/switcher_run.h"

namespace tonvari::app {

namespace {

void writeStartRecord(const Command& command) {
  Result<uint32_t> session = core::audioProcessSession();
  Result<std::string> exe = platform::executablePath();
  json::Value fields = json::Value::object();
  fields.set("command", command.value);
  fields.set("product_version", kProductVersion);
  fields.set("build", kBuildNumber);
  // A failed lookup is recorded as session 0 with the reason in session_error; otherwise that
  // field is empty.
  fields.set("session", session.ok() ? *session : 0u);
  fields.set("session_error", session.ok() ? std::string() : core::audioShort(session.error().text()));
  fields.set("executable", exe.ok() ? *exe : std::string());
  fields.set("log_path", core::diagnosticLogPath());
  fields.set("previous_log_path_preserved", joinPath(core::settingsDir(), core::kDiagnosticLogName));
  core::audioDiagnosticRecord("process.start", 0, platform::now(), fields);
}

// Returns the code unchanged, so the caller can pass this result straight on.
int writeExitRecord(const Command& command, int code) {
  json::Value fields = json::Value::object();
  fields.set("command", command.value);
  fields.set("exit_code", code);
  fields.set("shutdown", "normal_return_only_crash_or_kill_has_no_exit_record");
  core::audioDiagnosticRecord("process.exit", 0, platform::now(), fields);
  return code;
}

int dispatch(const Command& command) {
  // A look at the rules that touches nothing: no shortcut, no wait, no
  // configuration of this process.
  if (command.role == Role::explainRules) return runExplainRules(command.rest);
  // A failed session lookup counts like session 0. Both end with exit code 0 before the shortcut
  // or the configuration is touched.
  if (command.interactiveCheck) {
    Result<uint32_t> session = core::audioProcessSession();
    if (!session.ok() || *session == 0) {
      core::appendDiagnosticLog("instance.gui skipped_noninteractive session=%d error=%q", session.ok() ? *session : 0u,
                                session.error().text());
      return 0;
    }
  }
  // Failing to make the shortcut is logged but does not stop the start.
  if (Error e = shell::ensureDesktopShortcut().error()) {
    core::appendDiagnosticLog("shortcut.ensure startup_failed error=%q", e.text());
  }
  // Has to come before loadConfig, so that a resolution rule can match a screen that comes up
  // late. The result is dropped: after 30 seconds the start goes on with the screen as it is.
  if (command.resolutionWait) (void)waitForSavedResolution(30, 500);

  // The settings window shows the counts of the rule files: they are read here,
  // in the same pass, before its window exists.
  Config config = loadConfig(command.role == Role::settings);
  json::Value fields = audioConfigFields(config);
  core::audioDiagnosticRecord("process.config", 0, platform::now(), fields);
  // The record fields are built before this line because config is moved from here. The window
  // roles fetch their configuration with currentConfigCopy, so this must also precede the switch.
  setCurrentConfig(std::move(config));

  // Set by the window roles alone; the other cases return their exit code from inside the switch.
  Error roleError;
  switch (command.role) {
    case Role::silentApply: return applyModeSilent(command.mode, "command") ? 0 : 1;
    case Role::agentApply: return applyCurrentConfigForAgent();
    case Role::explainRules: return runExplainRules(command.rest);
    case Role::legacyStartup:
      // A failed cleanup is logged and still exits with 0.
      if (Error e = shell::retireLegacyLoginStartup()) {
        core::appendDiagnosticLog("startup.legacy_cleanup failed error=%q", e.text());
      }
      return 0;
    case Role::preview:
    case Role::switcher: {
      core::previewMode = command.role == Role::preview;
      switcher::SwitcherRole role;
      role.preview = core::previewMode;
      role.config = currentConfigCopy();
      // A preview switcher shows the settings window's draft from the start.
      if (role.preview) {
        // Without a draft, the configuration loaded above stays in the role.
        if (std::optional<Config> draft = readPreviewSession()) role.config = std::move(*draft);
      }
      role.retireLegacyStartup = [] { return shell::retireLegacyLoginStartup(); };
      roleError = switcher::runSwitcher(role);
      break;
    }
    case Role::settings: roleError = runGUI(); break;
  }
  // A role's error goes to the user here and does not change the exit code, which remains 0.
  if (roleError) core::messageBox(roleError.text(), true);
  return 0;
}

}  // namespace

// Early returns from dispatch pass through writeExitRecord too.
int runAudioMain(const std::vector<std::string>& argsAfterProgram) {
  const Command command = selectCommand(argsAfterProgram);
  writeStartRecord(command);
  return writeExitRecord(command, dispatch(command));
}

// The source goes into the log lines and has no effect on the apply.
bool applyModeSilent(const std::string& mode, const std::string& source) {
  Result<std::string> result = modes::applyMode(mode);
  if (!result.ok()) {
    core::appendDiagnosticLog("silent.apply failed source=%s mode=%s error=%q", source, mode, result.error().text());
    return false;
  }
  core::appendDiagnosticLog("silent.apply complete source=%s mode=%s result=%q", source, mode, *result);
  return true;
}

// Writes either message or error, never both: with ok false, a given message is ignored and status
// is "failed".
std::string agentResultLine(const std::string& appliedAt, const std::string& mode, const std::string& message,
                            const std::string& error, bool ok) {
  json::Value line = json::Value::object();
  line.set("applied_at", appliedAt);
  if (ok) {
    line.set("message", message);
  } else {
    line.set("error", error);
  }
  line.set("mode", mode);
  line.set("status", ok ? "applied" : "failed");
  return json::writeCompact(line);
}

// Loads the configuration afresh instead of using the copy that dispatch stored.
int applyCurrentConfigForAgent() {
  const Config config = loadConfig();
  const std::string& mode = config.StartupMode;
  const platform::WindowHandle settings = platform::findWindow(core::kSettingsWindowClass);
  // An open settings window suppresses the change notice, so its preview is kept; the startup mode
  // is applied in both cases.
  if (settings != 0) {
    core::appendDiagnosticLog("agent.apply_current preview_preserved settings_window=%d", settings);
  } else {
    modes::notifyCommittedSwitcherConfigChanged();
  }
  Result<std::string> result = modes::applyStartupModeForAgent(config);
  // Taken after the apply returns, so a failed attempt carries a time as well.
  const std::string appliedAt = rfc3339Seconds(platform::now());
  if (result.ok()) {
    // The newline is added here because agentResultLine leaves it out.
    platform::writeStandardOutput(agentResultLine(appliedAt, mode, *result, "", true) + "\n");
    core::appendDiagnosticLog("agent.apply_current complete mode=%s result=%q", mode, *result);
    return 0;
  }
  platform::writeStandardOutput(agentResultLine(appliedAt, mode, "", result.error().text(), false) + "\n");
  core::appendDiagnosticLog("agent.apply_current failed mode=%s error=%q", mode, result.error().text());
  return 1;
}

// Identity, observers and arguments are in place before runAudioMain writes the first record.
int runProcess(std::vector<std::string> args) {
  core::initProcessIdentity();
  diagnostics::installObservers();
  core::setProcessArguments(args);
  std::vector<std::string> rest;
  // The size check keeps begin() + 1 valid when args is empty; rest then stays empty.
  if (args.size() > 1) rest.assign(args.begin() + 1, args.end());
  return runAudioMain(rest);
}

}  // namespace tonvari::app
