// Roles and steps whose subsystems are not built yet. Each returns at once:
// the window roles end without a window, the shell steps change nothing, and
// the configuration in force is the built-in default one.
#include "app/roles.h"

namespace tonvari::app {

Error runSwitcher() { return Error(); }
Error runGUI() { return Error(); }
Error ensureDesktopShortcut() { return Error(); }
Error retireLegacyLoginStartup() { return Error(); }
bool waitForSavedResolution(int, int) { return true; }
Config loadConfig() { return normalizeConfig(defaultConfig()); }
void notifyCommittedSwitcherConfigChanged() {}

}  // namespace tonvari::app
