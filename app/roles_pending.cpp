// Roles and steps whose subsystems are not built yet. Each returns at once:
// the window roles end without a window, the shell steps change nothing, and
// the configuration in force is the built-in default one. Mode application
// reports honestly that it cannot switch yet.
#include "app/roles.h"

namespace tonvari::app {

namespace {
Error notYet() { return Error("이 버전에서는 아직 오디오 장치를 전환할 수 없습니다"); }
}  // namespace

Error runSwitcher() { return Error(); }
Error runGUI() { return Error(); }
Error ensureDesktopShortcut() { return Error(); }
Error retireLegacyLoginStartup() { return Error(); }
bool waitForSavedResolution(int, int) { return true; }
Config loadConfig() { return normalizeConfig(defaultConfig()); }
Result<std::string> applyMode(const std::string&) { return notYet(); }
void notifyCommittedSwitcherConfigChanged() {}
Result<std::string> applyStartupModeForAgent(const Config& config) {
  if (config.loadError) return config.loadError;
  return notYet();
}

}  // namespace tonvari::app
