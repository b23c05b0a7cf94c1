#pragma once
// The steps and roles the process frame hands over to. Each belongs to its own
// subsystem; app/roles_pending.cpp holds the ones that are not built yet, each
// returning at once the way the frame allows.

#include <string>

#include "config/config.h"
#include "support/error.h"

namespace tonvari::app {

// The switcher window; returns when it closes.
Error runSwitcher();
// The settings window; returns when it closes.
Error runGUI();
// Makes sure the desktop shortcut starts this program.
Error ensureDesktopShortcut();
// Retires the login start-up entry of an old version.
Error retireLegacyLoginStartup();
// Waits up to `limitSeconds` for a screen resolution that saved rules expect.
bool waitForSavedResolution(int limitSeconds, int pollMillis);
// The configuration in force: the shared file, legacy places and seat rules.
Config loadConfig();
// Applies `mode` to the PC on the configuration in force; the Korean result text.
Result<std::string> applyMode(const std::string& mode);
// Tells a running switcher that the committed configuration changed.
void notifyCommittedSwitcherConfigChanged();
// Applies the configured start-up mode for the supervising agent.
Result<std::string> applyStartupModeForAgent(const Config& config);

}  // namespace tonvari::app
