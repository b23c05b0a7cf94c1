// The settings role and the steps whose subsystems are not built yet. The
// settings window runs with the stand-ins of its store actions and preview
// channel, which answer "not available".
#include "app/roles.h"

#include "config/current.h"
#include "modes/preview_delivery.h"
#include "settings_window/devices_page_behaviour.h"
#include "settings_window/settings_run.h"
#include "switcher/theme_raster.h"

namespace tonvari::app {

Error runGUI() {
  settings_window::UnavailablePreviewChannel preview([] { modes::notifyCommittedSwitcherConfigChanged(); });
  settings_window::SettingsRole role;
  role.config = currentConfigCopy();
  role.preview = &preview;
  settings_window::DevicesPageBehaviour devicesPage;
  role.behaviours.push_back(&devicesPage);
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
