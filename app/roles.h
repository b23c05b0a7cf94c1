#pragma once
// The window roles the process frame hands over to that are not built yet;
// app/roles_pending.cpp holds them, each returning at once the way the frame
// allows. The other steps are declared by their own subsystems.

#include <string>

#include "support/error.h"

namespace tonvari::app {

// The settings window; returns when it closes.
Error runGUI();

}  // namespace tonvari::app
