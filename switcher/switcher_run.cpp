/*
 * Lets only the holder of the instance lock run the start-up clean-up.
 */
#include "switcher/switcher_run.h"

#include "core/diagnostic_log.h"
#include "core/window_messages.h"

namespace tonvari::switcher {

Result<core::InstanceAcquire> beginSwitcherRole(const SwitcherRole& role) {
  Result<core::InstanceAcquire> lock = core::acquireGUIInstance(core::kSwitcherLockName, core::kSwitcherWindowClass);
  // Callers check ok() first, then acquired.
  if (!lock.ok() || !lock->acquired) return lock;
  if (role.retireLegacyStartup) {
    if (Error e = role.retireLegacyStartup()) {
      core::appendDiagnosticLog("startup.legacy_cleanup failed error=%q", e.text());
    }
  }
  // A failed clean-up still returns the lock, which the caller keeps while running.
  return lock;
}

}  // namespace tonvari::switcher
