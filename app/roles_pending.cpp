// The settings role and the steps whose subsystems are not built yet. With
// the management engine installed the settings window takes the store's
// actions; otherwise the stand-ins answer "not available". The preview
// channel is still the stand-in.
#include "app/roles.h"

#include "app/store_wiring.h"
#include "config/current.h"
#include "core/storage.h"
#include "modes/preview_delivery.h"
#include "settings_window/page2_behaviour.h"
#include "settings_window/settings_run.h"
#include "switcher/theme_raster.h"

namespace tonvari::app {

Error runGUI() {
  settings_window::UnavailablePreviewChannel preview([] { modes::notifyCommittedSwitcherConfigChanged(); });
  settings_window::SettingsRole role;
  role.config = currentConfigCopy();
  role.preview = &preview;
  // The store: its buttons exist only with the engine (the frame asks the
  // same question when it creates the controls).
  const bool engine = core::managedVarnoRoot().found;
  EngineStoreActions storeActions;
  StoreBehaviour* storeHooks = nullptr;
  settings_window::Page2Hooks page2Hooks;
  if (engine) {
    page2Hooks.stopStorePolling = [&storeHooks] { storeHooks->stopPolling(); };
    page2Hooks.startStorePolling = [&storeHooks](const Error& e) { storeHooks->startPolling(e); };
    page2Hooks.updateStoreSaveButtons = [&storeHooks] { storeHooks->updateButtons(); };
  }
  // Page 2: the scope of a save, the rule release and the save for this seat.
  settings_window::Page2Behaviour page2(std::move(page2Hooks));
  StoreBehaviour storeBehaviour(storeActions, page2);
  storeHooks = &storeBehaviour;
  EngineRuleStore ruleStore;
  if (engine) {
    role.store = &storeActions;
    role.ruleStore = &ruleStore;
    // Before page 2: a store save's 0x8005 is the store's, a release's page 2's.
    role.behaviours.push_back(&storeBehaviour);
  }
  role.behaviours.push_back(&page2);
  // The theme thumbnail of the switcher page: the embedded theme pictures.
  role.services.loadPicture = [](std::string_view path) -> Result<settings_window::SettingsRaster> {
    Result<switcher::ThemeRaster> raster = switcher::decodeThemeRaster(path);
    if (!raster.ok()) return raster.error();
    settings_window::SettingsRaster out;
    out.width = raster->Width;
    out.height = raster->Height;
    out.bgra = std::move(raster->Pixels);
    return out;
  };
  return settings_window::runSettingsWindow(role);
}

}  // namespace tonvari::app
