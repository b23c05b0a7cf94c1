#pragma once
// The settings role: the settings window with its pages, the store's part
// (with the management engine) and the rule overview wired together
// (app/settings_role.cpp). The process frame hands over to it.

#include "support/error.h"

namespace tonvari::app {

// The settings window; returns when it closes.
Error runGUI();

}  // namespace tonvari::app
