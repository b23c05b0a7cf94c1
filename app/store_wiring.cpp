/*
 * Carries the settings window's store save, reload and status poll between the window thread and
 * the blocking store calls. A button press starts a worker, which puts its result into a one-place
 * slot and then posts a message; the window thread takes the result out and gives it to the
 * follow-up object. That object answers with a set of effects, and apply is the one place that
 * carries them out on the timer, the configuration, the controls and the status text. The window
 * must have been created before the entry points without a controller argument do anything, and
 * its destruction turns them off again. Rule deletion goes through the store as well, with the
 * local removal handed over as a callback.
 */
#include "app/store_wiring.h"

#include <utility>

#include "config/machine_override.h"
#include "core/diagnostic_log.h"
#include "core/window_messages.h"
#include "settings_window/frame/control_ids.h"
#include "settings_window/frame/settings_controller.h"
#include "settings_window/save_page/rule_targets.h"
#include "store/install.h"
#include "store/save_transaction.h"
#include "store/store_state.h"

namespace tonvari::app {

namespace sw = settings_window;
namespace ids = settings_window::ids;

// ---- the seam ------------------------------------------------------------------------

bool EngineStoreActions::verified() const { return store::storeVerified().load(); }

// Translates the window's request into the store's own type field by field: `targets` becomes
// `values` and `ruleFromOverview` becomes `fromOverview`. A field added to one type must be copied
// here too.
sw::OperationResult EngineStoreActions::saveToStore(const sw::StoreSaveRequest& request) {
  store::StoreSaveRequest r;
  r.perSeat = request.perSeat;
  r.scope = request.scope;
  r.values = request.targets;
  r.fromOverview = request.ruleFromOverview;
  r.currentRulePath = request.currentRulePath;
  r.config = request.config;
  store::StoreResult out = store::saveEditorDraftToStore(r);
  return sw::OperationResult{std::move(out.text), std::move(out.error)};
}

sw::OperationResult EngineStoreActions::reloadFromStore() {
  store::StoreResult out = store::reloadStoreSettings();
  return sw::OperationResult{std::move(out.text), std::move(out.error)};
}

sw::OperationResult EngineStoreActions::clearCurrentRule() {
  store::StoreResult out = store::clearCurrentRuleAndApply();
  return sw::OperationResult{std::move(out.text), std::move(out.error)};
}

void EngineStoreActions::abortWaits() { store::abortEngineWaits(); }

// The store name is not used; the rule is identified by its local path alone.
sw::RuleStore::Outcome EngineRuleStore::deleteStoreRule(const std::string&, const std::string& localPath) {
  // The local removal runs under the store lock once the store confirms; it
  // reads the rule as it is then, so a placement saved meanwhile is kept.
  auto removeLocal = [localPath]() -> Error {
    sw::SettingsRuleRow row;
    row.Path = localPath;
    MachineOverrideRead now = readMachineOverride(localPath);
    if (now.read) row.Override = now.rule;
    return sw::removeLocalRulePreservingPlacement(row);
  };
  store::StoreResult r = store::deleteRuleInStore(localPath, removeLocal);
  return Outcome{std::move(r.text), std::move(r.error)};
}

// ---- the behaviour ---------------------------------------------------------------------

void connectDevicesPage(sw::DevicesPageBehaviour& page0, StoreBehaviour& store) {
  page0.setStoreButtons(store);
  store.connectPage0(page0);
}

// Page 2 and the overview are held by reference and must outlive this object; the actions are
// shared.
StoreBehaviour::StoreBehaviour(std::shared_ptr<sw::SettingsStoreActions> actions, sw::Page2Behaviour& page2,
                               sw::RuleOverviewState& overview)
    : actions_(std::move(actions)), page2_(page2), overview_(overview) {}

void StoreBehaviour::updateStoreSaveButtons() {
  if (ctl_) updateButtons(*ctl_);
}

void StoreBehaviour::stopStorePolling() {
  if (ctl_) stopPolling(*ctl_);
}

// Returns true even without a window, so the result does not tell whether a poll was started.
bool StoreBehaviour::startStorePolling(const Error& pending) {
  if (ctl_) startPolling(*ctl_, pending);
  return true;
}

std::string StoreBehaviour::storePendingText(const Error& pending) const { return store::storePendingMessage(pending); }

// Takes a new snapshot on each call, or default values when there is no window. Both generation
// numbers go along, so that edits made after the save's start can be told from the saved draft.
store::StoreWindowFacts StoreBehaviour::facts() const {
  store::StoreWindowFacts f;
  if (!ctl_) return f;
  const sw::SettingsState& s = ctl_->state();
  f.busy = s.busy;
  f.editGeneration = s.editGeneration;
  f.storeSaveGeneration = s.storeSaveGeneration;
  f.draftChanged = s.draftChanged;
  f.volumeDraftChanged = s.volumeDraftChanged;
  f.overviewOpen = overview_.overviewOpen();
  return f;
}

Error StoreBehaviour::onCreate(sw::SettingsController& ctl) {
  ctl_ = &ctl;
  ctl.state().storeVerified = actions_->verified();
  ctl.state().storeSavePending = store::storeSavePending().load();
  return Error();
}

// The order of the steps matters. The timer is stopped before it is started, so effects that ask
// for both leave it running. If the poll's worker cannot start, startPoll calls apply again from
// inside this call, and those nested effects are carried out before the remaining ones here.
void StoreBehaviour::apply(sw::SettingsController& ctl, const store::StoreEffects& fx) {
  sw::SettingsState& s = ctl.state();
  sw::SettingsView& view = ctl.view();
  if (fx.killTimer) view.killTimer(store::kStoreStatusTimer);
  if (fx.startTimer) view.setTimer(store::kStoreStatusTimer, store::kStoreStatusIntervalMillis);
  if (fx.startPoll) startPoll(ctl);
  // The configuration is loaded before the controls are refilled from it; the other way round they
  // would show the old values.
  if (fx.reloadConfig) {
    s.config = ctl.services().loadConfig();
    ctl.writeText(ids::kLocationText, ctl.services().locationText());
  }
  if (fx.reloadControls) {
    page2_.refreshSettingsControlsFromConfig(ctl, s.config);
    // Cleared after the refill, so the window counts as unchanged whatever the refill did to the
    // flags.
    s.draftChanged = false;
    s.volumeDraftChanged = false;
  }
  // Here the draft counts as saved while the controls keep what they show.
  if (fx.clearDraftFlags) {
    s.draftChanged = false;
    s.volumeDraftChanged = false;
  }
  if (fx.notifySwitcher) ctl.preview().committedConfigChanged();
  if (fx.refreshOverview) overview_.refreshOverview();
  if (fx.startDeviceRefresh) {
    // The search that follows keeps the result on screen above its own lines.
    if (fx.status) s.scanNotice = *fx.status;
    page0_->startDeviceRefresh();
  }
  // Read again after the steps above, so that the window's copies match the store and the
  // follow-up before the buttons are worked out.
  s.storeSavePending = store::storeSavePending().load();
  s.storePendingText = follow_.pendingText();
  s.storeVerified = actions_->verified();
  // Set after the device search has started, so the result is the text on screen when the search
  // begins.
  if (fx.status) ctl.setStatus(*fx.status);
  // The line is passed as an argument, so a percent sign in it is not taken for a format.
  for (const std::string& line : fx.diagnostics) core::appendDiagnosticLog("%s", line);
  if (fx.updateButtons) updateButtons(ctl);
  if (fx.repaint) view.invalidate();
}

void StoreBehaviour::updateButtons(sw::SettingsController& ctl) {
  sw::SettingsState& s = ctl.state();
  s.storeSavePending = store::storeSavePending().load();
  s.storeVerified = actions_->verified();
  sw::SettingsView& view = ctl.view();
  const store::StoreButtons b = follow_.buttons(s.busy);
  // The buttons exist only with the engine installed, hence the checks. For example, while a
  // device search runs, reload stays disabled even if the follow-up would allow it.
  if (view.exists(ids::kSaveStore)) {
    ctl.writeText(ids::kSaveStore, b.saveCaption);
    view.setEnabled(ids::kSaveStore, b.saveEnabled);
  }
  // A device search keeps the reload off as well until it ends.
  if (view.exists(ids::kReloadStore)) view.setEnabled(ids::kReloadStore, b.reloadEnabled && !s.scanning);
  page0_->refreshVolumeEnabled();
}

void StoreBehaviour::startPolling(sw::SettingsController& ctl, const Error& error) {
  apply(ctl, follow_.startPolling(error, ctl.view().now()));
}

// Stops the follow-up and the timer only. A poll worker already running is not called back, and
// its message still reaches onMessage.
void StoreBehaviour::stopPolling(sw::SettingsController& ctl) {
  follow_.stop();
  ctl.view().killTimer(store::kStoreStatusTimer);
}

// A click on either button counts as handled even while the window is busy, when it starts
// nothing.
bool StoreBehaviour::onCommand(sw::SettingsController& ctl, int id, int code) {
  if (code != sw::notify::kClicked) return false;
  if (id == ids::kSaveStore) {
    if (!ctl.state().busy) onSave(ctl);
    return true;
  }
  if (id == ids::kReloadStore) {
    if (!ctl.state().busy) onReload(ctl);
    return true;
  }
  return false;
}

// The controls are read here on the window thread, and the worker gets a finished request. Each
// check that fails returns before the window is set busy, so there is nothing to undo.
void StoreBehaviour::onSave(sw::SettingsController& ctl) {
  // The follow-up may answer the press itself; its effects are then carried out and no new save
  // starts.
  if (std::optional<store::StoreEffects> held = follow_.onSavePressed()) {
    apply(ctl, *held);
    return;
  }
  sw::SettingsState& s = ctl.state();
  sw::SettingsView& view = ctl.view();
  // With a save already pending, the volume cards are not read back and the generation of the
  // first press is kept.
  const bool pending = store::storeSavePending().load();
  if (!pending) {
    // Must come before the draft is built, which takes the volumes from page 0. A typed 150, for
    // instance, is outside 0 to 100: its error is shown and no worker starts.
    if (Error err = page0_->syncVolumeDraft()) {
      ctl.setStatus(err.text());
      return;
    }
  }
  sw::Page2Controller* page = page2_.page();
  if (!page) return;
  ctl.setStatus("1/2 설정 파일 저장 중…");
  Result<Config> draft = page->draftConfig();
  if (!draft.ok()) {
    ctl.setStatus(draft.error().text());
    return;
  }
  Result<std::vector<std::string>> targets = page->targetListForStoreSave();
  if (!targets.ok()) {
    ctl.setStatus(targets.error().text());
    return;
  }
  sw::StoreSaveRequest request;
  request.perSeat = view.checked(ids::kPerSeat);
  request.scope = sw::scopeNameOfRow(view.comboSelection(ids::kScope));
  request.targets = std::move(*targets);
  request.ruleFromOverview = s.ruleFromOverview;
  request.currentRulePath = s.currentRulePath;
  request.config = std::move(*draft);

  ctl.setBusy(true);
  ctl.setStatus("매장 서버 저장 확인 중 · 이 PC의 파일과 편집 내용 유지");
  // Remembers which edit the save covers. If editGeneration is 5 here and a later edit raises it
  // to 6, facts() reports 6 against 5.
  if (!pending) s.storeSaveGeneration = s.editGeneration;
  // Set before the worker starts, because onMessage passes the result message on to page 2 while
  // this is false.
  saving_ = true;
  Error err = view.startWorker(
      [slots = slots_, actions = actions_, request = std::move(request), post = view.workerPoster()] {
        // The result goes into the slot before the message is posted; otherwise the window could
        // find the slot empty and ignore the message.
        slots->save.tryPut(actions->saveToStore(request));
        post(core::kMessageStoreSaveResult);
      });
  // Without a worker no result message will come, so the flag and the busy state are taken back
  // here.
  if (err) {
    saving_ = false;
    ctl.setBusy(false);
    ctl.setStatus("작업 확인 필요 · 편집 내용 유지: " + err.text());
  }
}

void StoreBehaviour::onReload(sw::SettingsController& ctl) {
  if (!ctl.confirmDiscardSettingsDraft("서버에서 다시 불러오면 저장하지 않은 편집 내용이 바뀝니다. 계속할까요?"))
    return;
  ctl.setBusy(true);
  ctl.writeText(ids::kReloadStore, "불러오는 중…");
  ctl.setStatus("대표 서버의 오디오 설정을 다시 불러오는 중 · 장치 적용은 별도");
  core::appendDiagnosticLog("settings.server_reload begin");
  reloading_ = true;
  Error err = ctl.view().startWorker([slots = slots_, actions = actions_, post = ctl.view().workerPoster()] {
    slots->reload.tryPut(actions->reloadFromStore());
    post(core::kMessageStoreReloadResult);
  });
  // The caption must be restored here as well, since onReloadResult will not run.
  if (err) {
    reloading_ = false;
    ctl.setBusy(false);
    ctl.writeText(ids::kReloadStore, "서버에서 다시 불러오기");
    ctl.setStatus("서버 설정 불러오기 미완료 · 편집 내용 유지 · 이 PC에 저장 가능: " + err.text());
  }
}

void StoreBehaviour::onSaveResult(sw::SettingsController& ctl) {
  std::optional<sw::OperationResult> r = slots_->save.tryTake();
  // An empty slot means there is nothing to finish, so the busy state and the flag stay as they
  // are.
  if (!r) return;
  saving_ = false;
  ctl.setBusy(false);
  store::StoreResult result{std::move(r->text), std::move(r->error)};
  store::StoreEffects fx = follow_.onSaveResult(result, facts(), ctl.view().now());
  apply(ctl, fx);
  // The draft stays in the controls whatever the outcome; only the enabled
  // states follow.
  if (sw::Page2Controller* page = page2_.page()) {
    page->updateTargetControls();
    page->updateCurrentRuleControls();
  }
  // apply updates the buttons only when the effects ask for it; this call does so for every
  // outcome.
  updateButtons(ctl);
  ctl.view().invalidate();
}

void StoreBehaviour::onReloadResult(sw::SettingsController& ctl) {
  std::optional<sw::OperationResult> r = slots_->reload.tryTake();
  if (!r) return;
  reloading_ = false;
  ctl.setBusy(false);
  ctl.writeText(ids::kReloadStore, "서버에서 다시 불러오기");
  store::StoreResult result{std::move(r->text), std::move(r->error)};
  // Only a successful reload ends the editing of a rule opened from the overview, and it does so
  // before apply refills the controls. After a failure the flag stays with the draft.
  if (!result.error) ctl.state().ruleFromOverview = false;
  apply(ctl, follow_.onReloadResult(result));
}

void StoreBehaviour::startPoll(sw::SettingsController& ctl) {
  Error err = ctl.view().startWorker([slots = slots_, post = ctl.view().workerPoster()] {
    store::StoreResult r = store::pollPendingEditorSave();
    // A result that finds the slot taken is dropped.
    slots->poll.tryPut(std::move(r));
    // Posted even if the result was dropped, so the window still handles the end of this poll.
    post(core::kMessageStoreStatus);
  });
  // No poll started: the 0x8054 that never comes is taken as an empty slot.
  if (err) apply(ctl, follow_.onPollResult(std::nullopt, facts()));
}

bool StoreBehaviour::onMessage(sw::SettingsController& ctl, uint32_t message, uint64_t) {
  if (message == core::kMessageStoreSaveResult) {
    if (!saving_) return false;  // a rule release: page 2's
    onSaveResult(ctl);
    return true;
  }
  if (message == core::kMessageStoreReloadResult) {
    onReloadResult(ctl);
    return true;
  }
  if (message == core::kMessageStoreStatus) {
    // Unlike a save or reload, an empty slot is passed on as "no result", so that the follow-up
    // hears of each poll that ends.
    apply(ctl, follow_.onPollResult(slots_->poll.tryTake(), facts()));
    return true;
  }
  return false;
}

bool StoreBehaviour::onTimer(sw::SettingsController& ctl, uintptr_t id) {
  if (id != store::kStoreStatusTimer) return false;
  // The timer does not poll by itself: the follow-up decides from the time and the window's facts,
  // and apply starts the worker if asked.
  apply(ctl, follow_.onTimer(ctl.view().now(), facts()));
  return true;
}

void StoreBehaviour::onBusyEnded(sw::SettingsController& ctl) { updateButtons(ctl); }

bool StoreBehaviour::confirmClose(sw::SettingsController& ctl) {
  // Asks the store directly rather than the window's copy. Without a pending save the close goes
  // on unasked; answering no keeps the window open.
  if (!store::storeSavePending().load()) return true;
  return ctl.view().askYesNo(kClosePendingQuestion);
}

// Polling stops before the engine session closes, so no timer starts a new poll during the
// shutdown. Clearing ctl_ at the end makes later calls from the pages do nothing.
void StoreBehaviour::onDestroy(sw::SettingsController& ctl) {
  follow_.stop();
  ctl.view().killTimer(store::kStoreStatusTimer);
  // Ends the engine's wait on its input; a worker still inside an engine
  // call comes back with the session's end.
  store::closeEngineSession();
  ctl_ = nullptr;
}

}  // namespace tonvari::app
