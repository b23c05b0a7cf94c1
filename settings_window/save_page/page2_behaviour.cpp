/*
 * Passes the settings window's events to a Page2Controller and answers that controller's requests
 * through the window's SettingsController. Events come in through the on... overrides, while
 * saves, releases and loads inside the controller come back through refreshAll, setBusy and the
 * preview calls. onCreate has to run first, since it sets both ctl_ and page_; until then the
 * event handlers report nothing handled. A full refresh writes the other pages' controls and ends
 * in page 2's own refresh.
 */
#include "settings_window/save_page/page2_behaviour.h"

#include "core/window_messages.h"
#include "settings_window/frame/control_ids.h"
#include "support/format.h"

namespace tonvari::settings_window {

Error Page2Behaviour::onCreate(SettingsController& ctl) {
  // Set before the refresh below, because the controller calls back into locationText and, when
  // the configuration carries no reading, lookupRule, and both dereference ctl_. The store link is
  // also bound here, so a later connectStore does not reach this controller.
  ctl_ = &ctl;
  page_ = std::make_unique<Page2Controller>(ctl.state(), ctl.view(), Page2Links{*this, devices_, *store_});
  // The frame gave page 2 its first values; the controller reads the rule
  // once more for its own decisions and keeps it until the next refresh.
  page_->refreshFromConfig(ctl.state().config);
  return Error();
}

// Page 2's frame: only the controller made in onCreate asks, so ctl_ is set.

MachineOverrideLookup Page2Behaviour::lookupRule() { return ctl_->services().loadRule(); }

std::string Page2Behaviour::locationText() { return ctl_->services().locationText(); }

void Page2Behaviour::refreshAll(const Config& config) { refreshSettingsControlsFromConfig(*ctl_, config); }

void Page2Behaviour::setBusy(bool on) { ctl_->setBusy(on); }

void Page2Behaviour::committedConfigChanged() { ctl_->preview().committedConfigChanged(); }

// A corner the previewed switcher was dragged to, as the preview session holds it.
std::optional<DraggedPosition> Page2Behaviour::draggedPosition() {
  // A session at "top-left" gives no position even if it holds coordinates; one at "custom" with
  // 640 and 12 gives exactly those.
  std::optional<Config> session = ctl_->preview().readPreviewSession();
  if (!session || session->SwitcherPosition != "custom") return std::nullopt;
  return DraggedPosition{session->SwitcherX, session->SwitcherY};
}

bool Page2Behaviour::onCommand(SettingsController& ctl, int id, int code) {
  if (!page_) return false;
  if (id == ids::kPerSeat && code == notify::kClicked) {
    page_->onPerSeatClicked();
    return true;
  }
  if (id == ids::kScope && code == notify::kSelChange) {
    page_->onScopeChanged();
    return true;
  }
  if (id == ids::kRuleButton && code == notify::kClicked) {
    page_->onReleaseRule();
    return true;
  }
  if (id == ids::kSaveSeat && code == notify::kClicked) {
    page_->onSaveSeat();
    return true;
  }
  // Without a launcher this falls through to false, leaving the command to the frame. A failed
  // opening still counts as handled, since the user has been told.
  if (id == ids::kRuleOverview && code == notify::kClicked && overview_ != nullptr) {
    if (Error e = overview_->openRuleOverview(*this))
      ctl.view().messageBox("전체 설정 창을 열지 못했습니다: " + e.text(), true);
    return true;
  }
  return false;
}

bool Page2Behaviour::loadIntoEditor(const SettingsRuleRow& row) { return page_ && page_->loadRuleIntoMainEditor(row); }

void Page2Behaviour::ruleDeleted(const std::string& text) {
  if (page_) page_->onRuleDeleted(text);
}

void Page2Behaviour::setEditorBusy(bool busy) {
  if (ctl_) ctl_->setBusy(busy);
}

// The store result is consumed here, while a configuration change returns false even after the
// controller has used it.
bool Page2Behaviour::onMessage(SettingsController& ctl, uint32_t message, uint64_t) {
  if (!page_) return false;
  if (message == core::kMessageStoreSaveResult) {
    page_->onStoreResult();
    return true;
  }
  // The frame reloads the configuration too; a rule loaded from the overview
  // takes only the switcher's placement from it.
  if (message == core::kMessageConfigChanged && page_->loadedRule())
    page_->onConfigChanged(ctl.services().loadConfig());
  return false;
}

void Page2Behaviour::onPageShown(SettingsController&, int) {
  if (page_) page_->updateCurrentRuleControls();
}

void Page2Behaviour::onBusyEnded(SettingsController&) {
  if (!page_) return;
  page_->updateTargetControls();
  page_->updateCurrentRuleControls();
}

std::optional<std::string> Page2Behaviour::contextText(const SettingsController&) const {
  if (!page_) return std::nullopt;
  return page_->contextText();
}

void Page2Behaviour::refreshSettingsControlsFromConfig(SettingsController& ctl, const Config& c) {
  ctl.writeText(ids::kGuardSeconds, format("%d", c.StartupModeGuardSeconds));
  devices_.loadVolumeControls(c);
  devices_.deviceChoicesSaved();
  // An unset ApplyOnStart follows AutoStart, so unset with AutoStart on shows a tick. A
  // configuration that failed to load shows none, whatever its fields hold.
  ctl.writeChecked(ids::kApplyOnStart, c.loadError ? false : c.ApplyOnStart.value_or(c.AutoStart));
  for (int id : {ids::kStartSpeaker, ids::kStartHeadset, ids::kStartUsb}) {
    // Any mode other than "headset" or "usb" selects the speaker, so one of the three buttons is
    // always on.
    const int want = c.StartupMode == "headset" ? ids::kStartHeadset
                     : c.StartupMode == "usb"   ? ids::kStartUsb
                                                : ids::kStartSpeaker;
    ctl.writeChecked(id, id == want);
  }
  ctl.writeChecked(ids::kAlwaysTop, c.SwitcherAlwaysTop);
  ctl.writeChecked(ids::kPositionLocked, c.SwitcherPositionLocked);
  ctl.writeChecked(ids::kDisableClose, c.DisableSwitcherClose);
  ctl.writeChecked(ids::kShowEarset, c.ShowEarsetButton);
  ctl.writeComboSelection(ids::kPosition, optionRow(positionOptions(), c.SwitcherPosition, 1));
  ctl.writeComboSelection(ids::kSize, optionRow(sizeOptions(), c.SwitcherSize, 1));
  ctl.writeComboSelection(ids::kTheme, optionRow(themeOptions(), c.SwitcherTheme, 0));
  ctl.updateEarsetOptionAvailability(c.SwitcherTheme);
  ctl.writeComboSelection(ids::kUserSpeaker, c.UserSpeakerMode == "speaker" ? 1 : c.UserSpeakerMode == "usb" ? 2 : 0);
  // This also drops an entry loaded from the overview, so code that loads one must record it after
  // the refresh.
  if (page_) page_->refreshFromConfig(c);
}

}  // namespace tonvari::settings_window
