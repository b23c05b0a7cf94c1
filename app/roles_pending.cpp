// The settings role and the steps whose subsystems are not built yet. On
// Windows the settings window shows its switcher draft in the running
// switcher; the simulated seat's windows live inside one process, so the
// native build has no switcher to reach and keeps the stand-in, which answers
// "not available" (as the store actions do in both builds).
#include "app/roles.h"

#include "config/current.h"
#include "core/process.h"
#include "modes/preview_delivery.h"
#include "settings_window/page2_behaviour.h"
#include "settings_window/rule_overview_window.h"
#include "settings_window/settings_run.h"
#include "settings_window/switcher_preview_channel.h"
#include "switcher/theme_raster.h"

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
  // Page 2: the scope of a save, the rule release and the save for this seat.
  settings_window::Page2Behaviour page2;
  role.behaviours.push_back(&page2);
  // The rule overview (319), owned by the settings window; deletions are
  // local until the store side is there.
  page2.openOverview = [](settings_window::RuleOverviewHooks hooks) {
    return settings_window::openRuleOverviewWindow(core::mainWindow.load(), settings_window::noRuleStore(),
                                                   std::move(hooks));
  };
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
