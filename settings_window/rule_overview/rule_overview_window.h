#pragma once
// Opening the rule overview ("TonvariRuleOverviewV1"), a second top-level
// window owned by the settings window. At most one exists: opening again
// brings it forward. Windows only; the headless build has no such window.

#include <memory>

#include "platform/ui.h"
#include "settings_window/rule_overview/rule_delete.h"
#include "settings_window/rule_overview/rule_overview_controller.h"
#include "support/error.h"

namespace tonvari::settings_window {

// An error when the class cannot be registered or the window not created.
// The store is shared with the deletion's worker.
Error openRuleOverviewWindow(platform::WindowHandle owner, std::shared_ptr<RuleStore> store, RuleOverviewLinks links);

// Whether the overview is open, and its rows collected and shown again (a
// store deletion it left pending was confirmed meanwhile). Window thread only.
bool ruleOverviewOpen();
void refreshOpenRuleOverview();

// The open overview's window, 0 when there is none: the settings window's
// loop hands it the keys of the dialog manager. Window thread only.
platform::WindowHandle ruleOverviewWindow();

}  // namespace tonvari::settings_window
