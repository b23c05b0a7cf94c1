// The settings role. With the management engine installed the settings
// window takes the store's actions and the store's part of the window;
// otherwise the stand-ins answer "not available". The preview channel and the
// thumbnails' ink are the build's (app/settings_preview.h).
#include "app/settings_role.h"

#include <memory>

#include "app/settings_preview.h"
#include "app/store_wiring.h"
#include "config/current.h"
#include "core/process.h"
#include "core/storage.h"
#include "settings_window/devices_page/devices_page_behaviour.h"
#include "settings_window/frame/settings_run.h"
#include "settings_window/rule_overview/rule_overview_window.h"
#include "settings_window/save_page/page2_behaviour.h"
#include "switcher/face.h"
#include "switcher/theme_raster.h"

namespace tonvari::app {
namespace {

namespace sw = settings_window;

// The rule overview window as the store's part of the settings window
// reaches it: a pending save confirmed while it is open (a deletion from it)
// shows in its rows.
class OverviewWindowState final : public sw::RuleOverviewState {
 public:
  bool overviewOpen() const override { return sw::ruleOverviewOpen(); }
  void refreshOverview() override { sw::refreshOpenRuleOverview(); }
};

// The rule overview (319), owned by the settings window; with the engine a
// deletion removes the rule in the store too, and a pending one is polled
// like a pending save.
class OverviewOpening final : public sw::RuleOverviewLauncher {
 public:
  // The store is shared with the deletions' workers.
  OverviewOpening(std::shared_ptr<sw::RuleStore> rules, sw::StoreLink& store)
      : rules_(std::move(rules)), store_(store) {}
  Error openRuleOverview(sw::RuleOverviewOpener& opener) override {
    return sw::openRuleOverviewWindow(core::mainWindow.load(), rules_, sw::RuleOverviewLinks{opener, store_});
  }

 private:
  std::shared_ptr<sw::RuleStore> rules_;
  sw::StoreLink& store_;
};

// The theme thumbnails of the switcher page: the embedded theme pictures,
// the integrated family's base face with the status band the switcher draws
// over it (its text in the build's ink).
class ThumbnailPictures final : public sw::ThemePictures {
 public:
  Result<sw::SettingsRaster> loadPicture(std::string_view path) override {
    Result<switcher::ThemeRaster> raster = switcher::themeThumbnailRaster(path, ink_.get());
    if (!raster.ok()) return raster.error();
    sw::SettingsRaster out;
    out.width = raster->Width;
    out.height = raster->Height;
    out.bgra = std::move(raster->Pixels);
    return out;
  }

 private:
  std::shared_ptr<switcher::SculptedInkLayer> ink_ = thumbnailInkLayer();
};

}  // namespace

Error runGUI() {
  std::unique_ptr<sw::SettingsPreviewChannel> preview = makeSettingsPreviewChannel();
  sw::SettingsRole role;
  role.config = currentConfigCopy();
  role.preview = preview.get();
  // The store: its buttons exist only with the engine (the frame asks the
  // same question when it creates the controls).
  const bool engine = core::managedVarnoRoot().found;
  // The store's actions and its side of a deletion are shared with the
  // workers that call them: a worker that outlives the window keeps them.
  auto storeActions = std::make_shared<EngineStoreActions>();
  auto ruleStore = std::make_shared<EngineRuleStore>();
  OverviewWindowState overviewWindow;
  // Page 0: the device lists, applying a mode, the volume cards.
  sw::DevicesPageBehaviour devicesPage;
  // Page 2: the scope of a save, the rule release and the save for this seat.
  // A save takes the device choices and the volume draft of page 0.
  sw::Page2Behaviour page2(devicesPage);
  StoreBehaviour storeBehaviour(storeActions, page2, overviewWindow);
  OverviewOpening overview(engine ? std::shared_ptr<sw::RuleStore>(ruleStore) : sw::noRuleStore(),
                           engine ? static_cast<sw::StoreLink&>(storeBehaviour) : sw::noStore());
  page2.setOverviewLauncher(overview);
  role.behaviours.push_back(&devicesPage);
  if (engine) {
    connectDevicesPage(devicesPage, storeBehaviour);
    page2.connectStore(storeBehaviour);
    role.store = storeActions.get();
    // Before page 2: a store save's 0x8005 is the store's, a release's page 2's.
    role.behaviours.push_back(&storeBehaviour);
  }
  role.behaviours.push_back(&page2);
  ThumbnailPictures thumbnails;
  role.services.pictures = &thumbnails;
  return sw::runSettingsWindow(role);
}

}  // namespace tonvari::app
