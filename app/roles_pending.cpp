// The settings role. With the management engine installed the settings
// window takes the store's actions; otherwise the stand-ins answer "not
// available". On Windows the settings window shows its switcher draft in the
// running switcher; the simulated seat's windows live inside one process, so
// the native build has no switcher to reach and keeps the preview stand-in.
#include "app/roles.h"

#include "app/store_wiring.h"
#include "config/current.h"
#include "core/process.h"
#include "core/storage.h"
#include "modes/preview_delivery.h"
#include "settings_window/devices_page/devices_page.h"
#include "settings_window/devices_page/devices_page_behaviour.h"
#include "settings_window/save_page/page2_behaviour.h"
#include "settings_window/rule_overview/rule_overview_window.h"
#include "settings_window/frame/settings_run.h"
#include "settings_window/switcher_page/switcher_preview_channel.h"
#include "store/store_actions.h"
#include "switcher/face.h"
#include "switcher/theme_raster.h"
#ifdef _WIN32
#include "switcher/overlay_ink_win.h"
#endif

namespace tonvari::app {

Error runGUI() {
#ifdef _WIN32
  settings_window::SwitcherPreviewChannel preview;
#else
  settings_window::UnavailablePreviewChannel preview([] { modes::notifyCommittedSwitcherConfigChanged(); });
#endif
  settings_window::SettingsRole role;
  role.config = currentConfigCopy();
  role.preview = &preview;
  // Page 0: the device lists, applying a mode, the volume cards.
  settings_window::DevicesPageBehaviour devicesPage;
  role.behaviours.push_back(&devicesPage);
  // The store: its buttons exist only with the engine (the frame asks the
  // same question when it creates the controls).
  const bool engine = core::managedVarnoRoot().found;
  EngineStoreActions storeActions;
  StoreBehaviour* storeHooks = nullptr;
  // Page 2: the scope of a save, the rule release and the save for this seat.
  // A save takes the device choices and the volume draft of page 0.
  settings_window::Page2Hooks page2Hooks;
  if (engine) {
    page2Hooks.stopStorePolling = [&storeHooks] { storeHooks->stopPolling(); };
    page2Hooks.startStorePolling = [&storeHooks](const Error& e) { storeHooks->startPolling(e); };
    page2Hooks.updateStoreSaveButtons = [&storeHooks] { storeHooks->updateButtons(); };
  }
  page2Hooks.syncVolumeDraft = [&devicesPage]() -> Error {
    settings_window::DevicesPage* p = devicesPage.page();
    return p != nullptr ? p->syncInlineVolumeDraft() : Error();
  };
  page2Hooks.volumeDraft = [&devicesPage]() -> std::optional<VolumeSettings> {
    settings_window::DevicesPage* p = devicesPage.page();
    return p != nullptr ? p->editorVolumeConfig() : std::nullopt;
  };
  page2Hooks.saveProfiles = [&devicesPage](Config& config) {
    if (settings_window::DevicesPage* p = devicesPage.page()) p->saveProfilesFromUI(config);
  };
  page2Hooks.startDeviceRefresh = [&devicesPage] {
    if (settings_window::DevicesPage* p = devicesPage.page()) p->startDeviceRefresh();
  };
  // A corner the previewed switcher was dragged to, as the preview session holds it.
  page2Hooks.draggedPosition = [&preview]() -> std::optional<settings_window::DraggedPosition> {
    std::optional<Config> session = preview.readPreviewSession();
    if (!session || session->SwitcherPosition != "custom") return std::nullopt;
    return settings_window::DraggedPosition{session->SwitcherX, session->SwitcherY};
  };
  settings_window::Page2Behaviour page2(std::move(page2Hooks));
  page2.loadVolumeControls = [&devicesPage](const Config& config) {
    if (settings_window::DevicesPage* p = devicesPage.page()) p->loadInlineVolumeControls(config.Volume);
  };
  page2.deviceChoicesSaved = [&devicesPage] {
    if (settings_window::DevicesPage* p = devicesPage.page()) p->takeDeviceChoicesAsSaved();
  };
  StoreBehaviour storeBehaviour(storeActions, page2);
  storeHooks = &storeBehaviour;
  // A pending save confirmed while the overview is open (a deletion from it)
  // shows in its rows.
  storeBehaviour.overviewOpen = [] { return settings_window::ruleOverviewOpen(); };
  storeBehaviour.refreshOverview = [] { settings_window::refreshOpenRuleOverview(); };
  EngineRuleStore ruleStore;
  if (engine) {
    connectDevicesPage(devicesPage, storeBehaviour);
    role.store = &storeActions;
    role.ruleStore = &ruleStore;
    // Before page 2: a store save's 0x8005 is the store's, a release's page 2's.
    role.behaviours.push_back(&storeBehaviour);
  }
  role.behaviours.push_back(&page2);
  // The rule overview (319), owned by the settings window; with the engine a
  // deletion removes the rule in the store too, and a pending one is polled
  // like a pending save.
  page2.openOverview = [engine, &ruleStore, &storeHooks](settings_window::RuleOverviewHooks hooks) {
    if (engine) {
      hooks.pendingText = [](const Error& pending) { return store::storePendingMessage(pending); };
      hooks.startStorePolling = [&storeHooks](const Error& pending) { storeHooks->startPolling(pending); };
    }
    settings_window::RuleStore& rules = engine ? static_cast<settings_window::RuleStore&>(ruleStore)
                                               : settings_window::noRuleStore();
    return settings_window::openRuleOverviewWindow(core::mainWindow.load(), rules, std::move(hooks));
  };
  // The theme thumbnail of the switcher page: the embedded theme pictures,
  // the integrated family's base face with the status band the switcher
  // draws over it (its text in GDI's ink on Windows).
#ifdef _WIN32
  std::shared_ptr<switcher::SculptedInkLayer> ink = switcher::gdiSculptedInkLayer();
#else
  std::shared_ptr<switcher::SculptedInkLayer> ink;
#endif
  role.services.loadPicture = [ink](std::string_view path) -> Result<settings_window::SettingsRaster> {
    Result<switcher::ThemeRaster> raster = switcher::themeThumbnailRaster(path, ink.get());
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
