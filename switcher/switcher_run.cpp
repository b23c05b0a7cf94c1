#include "switcher/switcher_run.h"

#include "core/diagnostic_log.h"
#include "core/window_messages.h"

namespace tonvari::switcher {

Result<app::instanceAcquire> beginSwitcherRole(const SwitcherRole& role) {
  Result<app::instanceAcquire> lock = app::acquireGUIInstance(app::kSwitcherLockName, app::kSwitcherWindowClass);
  if (!lock.ok() || !lock->acquired) return lock;
  if (role.retireLegacyStartup) {
    if (Error e = role.retireLegacyStartup()) {
      app::appendDiagnosticLog("startup.legacy_cleanup failed error=%q", e.text());
    }
  }
  return lock;
}

}  // namespace tonvari::switcher
