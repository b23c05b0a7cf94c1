#pragma once
// The switcher role: what the process frame hands over, and the steps every
// host takes before its window exists. The Windows build runs the role in
// switcher_win.cpp; the native build runs it headless on the simulated seat
// (switcher_sim.cpp).

#include <functional>

#include "config/config.h"
#include "core/instance_lock.h"
#include "support/error.h"

namespace tonvari::switcher {

struct SwitcherRole {
  bool preview = false;  // the "--preview" role
  Config config;         // the configuration loaded at start
  // Retires the legacy login start-up entry (the shell's, given by the frame).
  std::function<Error()> retireLegacyStartup;
};

// Runs the switcher until its window is destroyed. An error only when the
// instance lock, the theme, the window class or the window cannot be had; a
// second instance brings the first forward and returns no error.
Error runSwitcher(const SwitcherRole& role);

// The first steps of every host: the instance lock "Local\Tonvari.Switcher.v1"
// with the class "TonvariDockV1", then the legacy start-up retirement (a
// failure is logged as "startup.legacy_cleanup failed error=%q"). Not
// acquired: another instance runs and was brought forward.
Result<core::InstanceAcquire> beginSwitcherRole(const SwitcherRole& role);

}  // namespace tonvari::switcher
