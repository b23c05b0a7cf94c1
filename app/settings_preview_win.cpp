// The settings role's preview in the Windows build: the running switcher
// shows the draft, and the thumbnails' status band takes GDI's ink.
#include "app/settings_preview.h"

#include "settings_window/switcher_page/switcher_preview_channel.h"
#include "switcher/overlay_ink_win.h"

namespace tonvari::app {

std::unique_ptr<settings_window::SettingsPreviewChannel> makeSettingsPreviewChannel() {
  return std::make_unique<settings_window::SwitcherPreviewChannel>();
}

std::shared_ptr<switcher::SculptedInkLayer> thumbnailInkLayer() { return switcher::gdiSculptedInkLayer(); }

}  // namespace tonvari::app
