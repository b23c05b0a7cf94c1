#pragma once
// Page 0 as one of the settings window's page behaviours: the controller
// hands it the page's commands, trackbar scrolls and private messages, and it
// forwards them to a DevicesPage made when the window is created. It is
// page 0 as the other parts of the window reach it; before the window is
// created (and after a creation that failed) it answers as no page 0 does.

#include <memory>
#include <optional>

#include "settings_window/devices_page/devices_page.h"
#include "settings_window/frame/settings_page.h"
#include "settings_window/shared/page_links.h"
#include "settings_window/shared/settings_seams.h"

namespace tonvari::settings_window {

class DevicesPageBehaviour final : public SettingsPageBehaviour, public DevicesPageLink, private WindowBusy {
 public:
  // `steps` for the page's workers and buttons; empty members take the real ones.
  explicit DevicesPageBehaviour(DevicePageSteps steps = {}) : steps_(std::move(steps)) {}

  // The first device search's worker, before any control exists.
  void onCreateBegin(SettingsController& c) override;
  // The store buttons the page keeps to (none without the engine); set
  // before the window is created. The page asks them whether a status poll
  // runs and has them re-apply their rules after a search or an apply.
  void setStoreButtons(StoreButtons& store) { store_ = &store; }

  // The volume controls and their values; an error fails the creation.
  Error onCreate(SettingsController& c) override;
  // The first device search on the controls.
  void onCreated(SettingsController& c) override;
  // Device combo changes, 201-204 and the volume commands.
  bool onCommand(SettingsController& c, int id, int code) override;
  bool onControlScroll(SettingsController& c, int id, int code) override;
  // 0x8001, 0x8009, 0x8055.
  bool onMessage(SettingsController& c, uint32_t message, uint64_t wParam) override;
  // A search that still runs keeps its controls off; the volume rules again.
  void onBusyEnded(SettingsController& c) override;
  void afterCommand(SettingsController& c, int id, int code) override;
  void onDestroy(SettingsController& c) override;

  // The page, once the window exists.
  DevicesPage* page() { return page_.get(); }

  // Page 0 for page 2 and the store.
  Error syncVolumeDraft() override;
  std::optional<VolumeSettings> volumeDraft(const Config& inForce) override;
  void saveProfiles(Config& config) override;
  void startDeviceRefresh() override;
  void loadVolumeControls(const Config& config) override;
  void deviceChoicesSaved() override;
  void refreshVolumeEnabled() override;

 private:
  // The frame's busy model, for the page.
  void setBusy(bool on, BusyWork work) override;

  DevicePageSteps steps_;
  StoreButtons* store_ = &noStore();
  SettingsController* ctl_ = nullptr;
  std::unique_ptr<DevicesPage> page_;
  std::optional<Error> firstScan_;  // how the search begun at creation started
};

}  // namespace tonvari::settings_window
