#pragma once
// The preview channel of the settings window over the switcher's live
// preview: the draft of the switcher page goes to the preview session and to
// the running switcher (one is started in the preview role when none runs),
// the acknowledged request numbers are kept here, and a save or the closing
// of the window ends the preview.

#include <cstdint>
#include <optional>
#include <utility>

#include "config/config.h"
#include "modes/preview_delivery.h"
#include "settings_window/shared/settings_seams.h"
#include "support/error.h"

namespace tonvari::settings_window {

// What the switcher page's controls hold, in the delivery's terms.
modes::PreviewControls previewControlsOf(const SwitcherDraft& draft);

class SwitcherPreviewChannel final : public SettingsPreviewChannel {
 public:
  // The seams of the delivery; empty members are the real steps.
  explicit SwitcherPreviewChannel(modes::PreviewDeliverySeams seams = {}) : seams_(std::move(seams)) {}

  Error notifyPreview(SwitcherDraft& draft) override;
  Error unlockPosition(SwitcherDraft& draft) override;
  std::optional<Config> readPreviewSession() override;
  uint64_t lastPreviewToken() const override { return requests_.last; }
  void committedConfigChanged() override;
  void settingsClosed() override;

 private:
  modes::PreviewDeliverySeams seams_;
  modes::PreviewRequests requests_;
};

}  // namespace tonvari::settings_window
