#pragma once
// The settings role: what the process frame hands over. The Windows build
// runs the window in settings_window_win.cpp; the native build runs the same
// controller headless on the simulated seat (settings_sim.cpp).

#include <vector>

#include "config/config.h"
#include "settings_window/frame/settings_controller.h"
#include "settings_window/frame/settings_page.h"
#include "settings_window/shared/settings_seams.h"
#include "support/error.h"

namespace tonvari::settings_window {

struct SettingsRole {
  Config config;  // the configuration loaded at start
  // The store actions and the preview channel; null takes the stand-in that
  // answers "not available".
  SettingsStoreActions* store = nullptr;
  SettingsPreviewChannel* preview = nullptr;
  // The page behaviours, in the order they are asked.
  std::vector<SettingsPageBehaviour*> behaviours;
  SettingsServices services;
};

// Runs the settings window until it is destroyed. An error only when the
// instance lock, the common controls, the window class or the window cannot
// be had; a second instance brings the first forward and returns no error.
Error runSettingsWindow(const SettingsRole& role);

}  // namespace tonvari::settings_window
