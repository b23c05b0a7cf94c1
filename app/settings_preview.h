#pragma once
// What the settings role takes from the build: the channel that shows the
// window's switcher draft, and the ink of the theme thumbnails' status band.
// The Windows build (settings_preview_win.cpp) shows the draft in the running
// switcher and writes the band's text in GDI's ink; the native build
// (settings_preview_sim.cpp) has no switcher to reach, as the simulated seat's
// windows live inside one process, and keeps the preview stand-in.

#include <memory>

#include "settings_window/shared/settings_seams.h"
#include "switcher/overlay.h"

namespace tonvari::app {

std::unique_ptr<settings_window::SettingsPreviewChannel> makeSettingsPreviewChannel();
// None: the band without its text.
std::shared_ptr<switcher::SculptedInkLayer> thumbnailInkLayer();

}  // namespace tonvari::app
