/*
 * Relays the settings window's creation steps, commands, scrolls, messages and teardown to one
 * DevicesPage, which exists only once onCreate has succeeded. The first search starts before that:
 * onCreateBegin keeps the outcome of its start in firstScan_, and onCreated shows it on the page
 * that owns the controls. Without a page, handlers report nothing taken and the calls for other
 * parts do nothing or return no error and no draft. Busy changes run the other way, from the page
 * through setBusy to the controller.
 */
#include "settings_window/devices_page/devices_page_behaviour.h"

#include <utility>

#include "core/diagnostic_log.h"
#include "core/window_messages.h"
#include "settings_window/frame/settings_controller.h"

namespace tonvari::settings_window {

// The page's worker start alone: the page that keeps the controls is made in
// onCreate.
void DevicesPageBehaviour::onCreateBegin(SettingsController& c) {
  // This page is a temporary that is gone after the statement. What reaches the later page is the
  // `scanning` mark in the shared state and the stored outcome.
  firstScan_ = DevicesPage(c.state(), c.view(), steps_, {}).beginDeviceScan();
}

Error DevicesPageBehaviour::onCreate(SettingsController& c) {
  ctl_ = &c;
  DevicePageSteps steps = steps_;
  // A location text given with the steps wins; the window's service only fills an empty one.
  if (!steps.locationText && c.services().locationText) steps.locationText = c.services().locationText;
  page_ = std::make_unique<DevicesPage>(c.state(), c.view(), std::move(steps), DevicePageLinks{this, store_});
  if (Error e = page_->createInlineVolumeControls()) {
    core::appendDiagnosticLog("settings.inline_volume create_failed error=%q", e.text());
    // Dropping the page puts the forwarders back to their answers for no page.
    page_.reset();
    return e;
  }
  return Error();
}

void DevicesPageBehaviour::onCreated(SettingsController&) {
  if (!page_) return;
  // Tests whether a start was attempted, not whether it failed: a successful start is stored too,
  // as an empty Error. The exchange below clears it, so the outcome is shown once.
  if (firstScan_) {
    page_->showDeviceScan(*std::exchange(firstScan_, std::nullopt));
  } else {
    page_->startDeviceRefresh();
  }
}

bool DevicesPageBehaviour::onCommand(SettingsController& c, int id, int code) {
  if (!page_) return false;
  if (isDeviceCombo(id)) {
    if (code == notify::kSelChange) page_->onDeviceComboChanged(id);
    return code == notify::kSelChange;
  }
  if (code == notify::kClicked && cardOfApplyButton(id) != nullptr) {
    page_->onApplyButton(id);
    return true;
  }
  if (code == notify::kClicked && id == ids::kRescan) {
    // While busy the click is still reported as taken, but starts no search.
    if (!c.state().busy) page_->startDeviceRefresh();
    return true;
  }
  return page_->onVolumeCommand(id, code);
}

bool DevicesPageBehaviour::onControlScroll(SettingsController&, int id, int) {
  return page_ && page_->onVolumeScroll(id);
}

bool DevicesPageBehaviour::onMessage(SettingsController&, uint32_t message, uint64_t) {
  if (!page_) return false;
  switch (message) {
    case core::kMessageScanResult: page_->onScanResult(); return true;
    case core::kMessageApplyResult: page_->onApplyResult(); return true;
    // The page decides whether this message counts as taken, unlike the two above.
    case core::kMessageVolumesRead: return page_->onVolumesRead();
    default: return false;
  }
}

void DevicesPageBehaviour::onBusyEnded(SettingsController& c) {
  if (!page_) return;
  if (c.state().scanning) {
    page_->setScanControlsEnabled(false);
  } else {
    page_->refreshInlineVolumeEnabled();
  }
}

void DevicesPageBehaviour::afterCommand(SettingsController&, int, int) {
  if (page_) page_->refreshInlineVolumeEnabled();
}

void DevicesPageBehaviour::onDestroy(SettingsController&) {
  if (page_) page_->forgetInlineVolumeEditor();
}

void DevicesPageBehaviour::setBusy(bool on, BusyWork work) {
  if (ctl_) ctl_->setBusy(on, work);
}

// ---- page 0 for the other parts ---------------------------------------------

Error DevicesPageBehaviour::syncVolumeDraft() { return page_ ? page_->syncInlineVolumeDraft() : Error(); }

std::optional<VolumeSettings> DevicesPageBehaviour::volumeDraft(const Config&) {
  return page_ ? page_->editorVolumeConfig() : std::nullopt;
}

void DevicesPageBehaviour::saveProfiles(Config& config) {
  if (page_) page_->saveProfilesFromUI(config);
}

void DevicesPageBehaviour::startDeviceRefresh() {
  if (page_) page_->startDeviceRefresh();
}

void DevicesPageBehaviour::loadVolumeControls(const Config& config) {
  if (page_) page_->loadInlineVolumeControls(config.Volume);
}

void DevicesPageBehaviour::deviceChoicesSaved() {
  if (page_) page_->takeDeviceChoicesAsSaved();
}

void DevicesPageBehaviour::refreshVolumeEnabled() {
  if (page_) page_->refreshInlineVolumeEnabled();
}

}  // namespace tonvari::settings_window
