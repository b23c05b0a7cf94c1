// The settings role's preview in the native build: no switcher to reach, so
// the stand-in answers the previews; a committed save and the window's close
// still tell the switcher of the seat to reload. The thumbnails' band has no
// text ink.
#include "app/settings_preview.h"

#include "modes/preview_delivery.h"

namespace tonvari::app {
namespace {

class NativePreviewChannel final : public settings_window::UnavailablePreviewChannel {
 public:
  void committedConfigChanged() override { modes::notifyCommittedSwitcherConfigChanged(); }
  void settingsClosed() override { modes::notifyCommittedSwitcherConfigChanged(); }
};

}  // namespace

std::unique_ptr<settings_window::SettingsPreviewChannel> makeSettingsPreviewChannel() {
  return std::make_unique<NativePreviewChannel>();
}

std::shared_ptr<switcher::SculptedInkLayer> thumbnailInkLayer() { return nullptr; }

}  // namespace tonvari::app
