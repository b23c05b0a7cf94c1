#include "settings_window/save_page/page2_behaviour.h"

#include "core/window_messages.h"
#include "settings_window/frame/control_ids.h"
#include "support/format.h"

namespace tonvari::settings_window {

Page2Behaviour::Page2Behaviour(Page2Hooks hooks) : hooks_(std::move(hooks)) {}

Error Page2Behaviour::onCreate(SettingsController& ctl) {
  Page2Hooks h = hooks_;
  SettingsController* c = &ctl;
  ctl_ = c;
  if (!h.lookupRule) h.lookupRule = [c] { return c->services().loadRule(); };
  if (!h.locationText) h.locationText = [c] { return c->services().locationText(); };
  if (!h.refreshAll) h.refreshAll = [this, c](const Config& config) { refreshSettingsControlsFromConfig(*c, config); };
  if (!h.beginBusy) h.beginBusy = [c] { c->setBusy(true); };
  if (!h.endBusy) h.endBusy = [c] { c->setBusy(false); };
  if (!h.notifyCommitted) h.notifyCommitted = [c] { c->preview().committedConfigChanged(); };
  page_ = std::make_unique<Page2Controller>(ctl.state(), ctl.view(), std::move(h));
  // The frame gave page 2 its first values; the controller reads the rule
  // once more for its own decisions and keeps it until the next refresh.
  page_->refreshFromConfig(ctl.state().config);
  return Error();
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
  if (id == ids::kRuleOverview && code == notify::kClicked && openOverview) {
    if (Error e = openOverview(overviewHooks())) ctl.view().messageBox("전체 설정 창을 열지 못했습니다: " + e.text(), true);
    return true;
  }
  return false;
}

RuleOverviewHooks Page2Behaviour::overviewHooks() {
  RuleOverviewHooks h;
  h.loadIntoEditor = [this](const settingsRuleRow& row) { return page_ && page_->loadRuleIntoMainEditor(row); };
  h.deleted = [this](const std::string& text) {
    if (page_) page_->onRuleDeleted(text);
  };
  h.setEditorBusy = [this](bool busy) {
    if (ctl_) ctl_->setBusy(busy);
  };
  return h;
}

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
  if (loadVolumeControls) loadVolumeControls(c);
  if (deviceChoicesSaved) deviceChoicesSaved();
  ctl.writeChecked(ids::kApplyOnStart, c.loadError ? false : c.ApplyOnStart.value_or(c.AutoStart));
  for (int id : {ids::kStartSpeaker, ids::kStartHeadset, ids::kStartUsb}) {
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
  if (page_) page_->refreshFromConfig(c);
}

}  // namespace tonvari::settings_window
