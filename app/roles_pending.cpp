// Roles and steps whose subsystems are not built yet, and the hand-over to
// those that are. The pending ones return at once: the window roles end
// without a window.
#include "app/roles.h"

#ifdef _WIN32
#include "shell/legacy_startup.h"
#include "switcher/switcher_role.h"
#endif

namespace tonvari::app {

Error runSwitcher() {
#ifdef _WIN32
  return switcher::runSwitcher(shell::retireLegacyLoginStartup);
#else
  return Error();
#endif
}
Error runGUI() { return Error(); }
void notifyCommittedSwitcherConfigChanged() {}

}  // namespace tonvari::app
