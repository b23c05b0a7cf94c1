/*
 * Fills page 2's rule, scope and target controls, builds a draft configuration from the window's
 * controls, and saves it for this seat or releases the rule that applies. A seat save runs
 * straight through: draft, file, reload, then a refresh of the window that comes back into
 * refreshFromConfig. A release runs on a worker, which leaves its result in the shared channel and
 * posts a message that leads to onStoreResult. The flags and generations in SettingsState tie
 * these paths together, deciding whether a result may replace what the user is editing.
 */
#include "settings_window/save_page/page2_controller.h"

#include <utility>

#include "config/config_source.h"
#include "config/loading.h"
#include "core/diagnostic_log.h"
#include "core/storage.h"
#include "core/window_messages.h"
#include "settings_window/frame/control_ids.h"
#include "settings_window/frame/status_text.h"
#include "settings_window/save_page/rule_targets.h"
#include "support/format.h"

namespace tonvari::settings_window {

Page2Controller::Page2Controller(SettingsState& state, SettingsView& view, Page2Links links, Page2Sources sources)
    : state_(state), view_(view), links_(links), sources_(std::move(sources)) {
  // A source left empty gets its default here, so later code calls the three functions without
  // testing them.
  if (!sources_.machineName) sources_.machineName = [] { return core::currentMachineName(); };
  if (!sources_.resolution) sources_.resolution = [] { return currentResolution(); };
  if (!sources_.releaseRule) sources_.releaseRule = [] { return clearCurrentRuleAndApply(); };
}

void Page2Controller::setStatus(const std::string& text) {
  ProgramWrite w(state_);
  showStatus(view_, text);
}

void Page2Controller::writeText(int id, const std::string& text) {
  ProgramWrite w(state_);
  view_.setText(id, text);
}

bool Page2Controller::confirmDiscard(const std::string& question) {
  // Either kind of unsaved change is enough to ask; with neither, the action goes ahead without a
  // question.
  if (!state_.draftChanged && !state_.volumeDraftChanged) return true;
  return view_.askYesNo(question);
}

void Page2Controller::readRule() { rule_ = links_.frame.lookupRule(); }

void Page2Controller::beginBusy() {
  state_.busy = true;
  links_.frame.setBusy(true);
}

void Page2Controller::endBusy() {
  // Cleared before the frame is told, because the rule button is planned from state_.busy and an
  // update made during that call must see the finished state.
  state_.busy = false;
  links_.frame.setBusy(false);
}

// ---- filling -------------------------------------------------------------------

void Page2Controller::onCreate() {
  // Rows are added in table order, so a selected row number is also an index into kScopeTable.
  view_.comboReset(ids::kScope);
  for (const ScopeRow& row : kScopeTable) view_.comboAdd(ids::kScope, std::string(row.label));
  refreshFromConfig(state_.config);
}

void Page2Controller::refreshFromConfig(const Config& config) {
  // From here the draft no longer starts from an overview entry. loadRuleIntoMainEditor relies on
  // this order and sets loaded_ again after its refresh.
  loaded_.reset();
  // The controls now hold the configuration's placement; a corner in the
  // preview session is no longer the draft's.
  state_.positionDragged = false;
  // The rule the configuration's load found, when it carries that reading.
  if (config.origin.reading) {
    // Using the load's own reading keeps the rule shown consistent with the configuration beside
    // it, even if the rule folder has changed or gone since.
    rule_ = config.origin.reading->appliedRule();
  } else {
    readRule();
  }
  const Page2Values v = page2ValuesFromRule(rule_);
  state_.currentRulePath = v.currentRulePath;
  {
    ProgramWrite w(state_);
    view_.setChecked(ids::kPerSeat, v.perSeat);
    view_.comboSelect(ids::kScope, v.scopeRow);
    view_.setText(ids::kTargets, v.targetsText);
  }
  // Reads the box, the scope and the targets back from the view, so it has to follow the writes
  // above.
  updateTargetControls();
  updateCurrentRuleControls();
  writeText(ids::kLocationText, links_.frame.locationText());
}

void Page2Controller::updateTargetControls() {
  view_.setEnabled(ids::kScope, true);
  // The plan's cue and text are optional, and an absent one leaves the control as it is. On seat
  // PC-007 the current-seat scope gives a text naming PC-007, while the address scope enables the
  // field and sets an example cue.
  const TargetControls plan = planTargetControls(view_.checked(ids::kPerSeat), view_.comboSelection(ids::kScope),
                                                 view_.text(ids::kTargets), sources_.machineName(),
                                                 sources_.resolution());
  view_.setEnabled(ids::kTargets, plan.targetsEnabled);
  if (plan.cueBanner) view_.setCueBanner(ids::kTargets, *plan.cueBanner);
  if (plan.targetsText) writeText(ids::kTargets, *plan.targetsText);
}

void Page2Controller::updateCurrentRuleControls() {
  if (!view_.exists(ids::kRuleButton)) return;
  const RuleButton b = planRuleButton(rule_, state_.currentPage, state_.busy);
  view_.setVisible(ids::kRuleButton, b.shown);
  view_.setEnabled(ids::kRuleButton, b.enabled);
  writeText(ids::kRuleButton, std::string(b.caption));
}

void Page2Controller::updateEarsetOptionAvailability(std::string_view theme) {
  if (!view_.exists(ids::kShowEarset)) return;
  const EarsetOption e = planEarsetOption(theme, state_.busy);
  view_.setEnabled(ids::kShowEarset, e.enabled);
  // The plan can only clear the box. A tick removed here does not return when a later theme allows
  // the option again; a refresh from a configuration writes it anew.
  if (e.uncheck) view_.setChecked(ids::kShowEarset, false);
  writeText(ids::kShowEarset, std::string(e.caption));
}

std::string Page2Controller::contextText() const {
  // Taken from the control, so the header line agrees with the location text last written there.
  const std::string location = view_.text(ids::kLocationText);
  ContextInputs in;
  in.engineAvailable = state_.engineAvailable;
  in.draftChanged = state_.draftChanged;
  in.volumeDraftChanged = state_.volumeDraftChanged;
  in.perSeat = view_.checked(ids::kPerSeat);
  in.scopeName = scopeNameOfRow(view_.comboSelection(ids::kScope));
  in.currentRulePath = state_.currentRulePath;
  in.ruleFromOverview = state_.ruleFromOverview;
  in.locationText = location;
  return settingsContextText(in);
}

// ---- commands --------------------------------------------------------------------

void Page2Controller::onPerSeatClicked() {
  state_.ruleFromOverview = false;
  updateTargetControls();
  if (view_.checked(ids::kPerSeat)) {
    setStatus(std::string(kStatusPerSeatOn));
  } else if (!state_.currentRulePath.empty()) {
    // Unticking the box leaves the rule file in place, so a status is shown only when such a rule
    // exists; otherwise the previous status stays.
    setStatus(std::string(kStatusPerSeatOffWithRule));
  }
}

void Page2Controller::onScopeChanged() {
  state_.ruleFromOverview = false;
  // Choosing a scope implies a per-seat rule, so the box is ticked for the user.
  view_.setChecked(ids::kPerSeat, true);
  // Emptied before the plan reads it, or values of the old scope would carry over: "7, 8" typed as
  // seats would remain as addresses.
  writeText(ids::kTargets, "");
  updateTargetControls();
  setStatus(std::string(kStatusScopeChanged));
}

void Page2Controller::onReleaseRule() {
  if (state_.busy) return;
  if (!confirmDiscard(std::string(kConfirmRuleRelease))) return;
  // Read again after the question, since the files may have changed since the last refresh. If no
  // enabled rule is left, the button is updated and no work starts.
  readRule();
  if (!rule_.found || !rule_.rule.Enabled) {
    updateCurrentRuleControls();
    return;
  }
  beginBusy();
  writeText(ids::kRuleButton, std::string(kRuleButtonReleasing));
  setStatus(std::string(kStatusRuleReleasing));
  core::appendDiagnosticLog("settings.current_rule_clear begin mode=%q values=%q", rule_.rule.TargetMode, [&] {
    std::string joined;
    for (const std::string& v : rule_.rule.TargetValues) {
      if (!joined.empty()) joined += ",";
      joined += v;
    }
    return joined;
  }());
  // The user agreed to replace the draft: the result reloads the controls.
  state_.storeSaveGeneration = state_.editGeneration;
  // Marks the next result as a release, because store saves deliver theirs through the same
  // channel and handler.
  releasing_ = true;
  // The worker holds its own share of the channel and does not capture this object, so the result
  // has somewhere to go even if the page is gone by then.
  std::shared_ptr<SettingsChannel> channel = state_.channel;
  Error err = view_.startWorker([channel, release = sources_.releaseRule, post = view_.workerPoster()] {
    RuleReleaseResult r = release();
    // Stored before the message is posted, so the handler finds it when the message arrives.
    channel->storeResults.put(OperationResult{std::move(r.text), std::move(r.error)});
    post(core::kMessageStoreSaveResult);
  });
  if (err) {
    // No result will come, so the flag and the busy state are undone here. The button update then
    // replaces the releasing caption written above.
    releasing_ = false;
    endBusy();
    updateCurrentRuleControls();
    setStatus("작업 확인 필요 · 편집 내용 유지: " + err.text());
  }
}

DraftControls Page2Controller::draftControls() const {
  DraftControls c;
  c.volume = links_.devices.volumeDraft(state_.config);
  c.startHeadset = view_.checked(ids::kStartHeadset);
  c.startUsb = view_.checked(ids::kStartUsb);
  c.guardSeconds = view_.text(ids::kGuardSeconds);
  c.applyOnStart = view_.checked(ids::kApplyOnStart);
  c.alwaysTop = view_.checked(ids::kAlwaysTop);
  c.disableClose = view_.checked(ids::kDisableClose);
  c.positionLocked = view_.checked(ids::kPositionLocked);
  c.showEarset = view_.checked(ids::kShowEarset);
  c.positionRow = view_.comboSelection(ids::kPosition);
  c.sizeRow = view_.comboSelection(ids::kSize);
  c.themeRow = view_.comboSelection(ids::kTheme);
  c.userSpeakerRow = view_.comboSelection(ids::kUserSpeaker);
  // The preview is asked only after a drag, and it may still give no position when the session is
  // missing or not custom.
  if (state_.positionDragged) c.dragged = links_.frame.draggedPosition();
  c.profiles = &links_.devices;
  return c;
}

Result<Config> Page2Controller::draftConfig() const {
  return draftConfigFromControls(draftBase(loaded_), draftControls());
}

Result<std::vector<std::string>> Page2Controller::targetListForStoreSave() const {
  return targetListForSave(view_.checked(ids::kPerSeat), scopeNameOfRow(view_.comboSelection(ids::kScope)),
                           view_.text(ids::kTargets));
}

void Page2Controller::onSaveSeat() {
  if (state_.busy) return;
  // Must come before the draft is built, which reads the volume draft. A failure here or in the
  // draft writes no file and leaves the edits as they are.
  if (Error err = links_.devices.syncVolumeDraft()) {
    setStatus(err.text());
    return;
  }
  setStatus(std::string(kStatusSavingFile));
  Result<Config> draft = draftConfig();
  if (!draft.ok()) {
    setStatus(draft.error().text());
    return;
  }
  // A scope of seats, addresses or resolutions is not this save's: it writes
  // this seat's own file only. The scope and its targets stay in the draft
  // for the store save.
  const int scopeRow = view_.comboSelection(ids::kScope);
  // The upper bound also keeps the kScopeTable index at the end of this method inside the table.
  const bool groupDraft = view_.checked(ids::kPerSeat) && scopeRow > kScopeCurrent &&
                          scopeRow < static_cast<int>(kScopeTable.size());
  // Copied now because the refresh after the save overwrites the targets control.
  const std::string targets = view_.text(ids::kTargets);
  SeatSaveOutcome saved = currentSeatSave(*draft);
  if (saved.error) {
    setStatus(std::string(kStatusSeatSaveFailed) + saved.error.text());
    return;
  }
  // Loaded back from the files instead of reusing the draft, so the window shows what a fresh load
  // gives.
  state_.config = loadConfig();
  state_.draftChanged = false;
  state_.volumeDraftChanged = false;
  // The editor now holds this seat's own rule, no longer a shared draft.
  state_.ruleFromOverview = false;
  links_.frame.refreshAll(state_.config);
  // Cleared again after the refresh, so that filling the controls cannot leave the draft marked as
  // changed.
  state_.draftChanged = false;
  links_.frame.committedConfigChanged();
  if (!groupDraft) {
    setStatus(saved.text);
    return;
  }
  {
    ProgramWrite w(state_);
    // Puts back the scope the refresh replaced. With addresses typed as targets, the seat's file
    // is saved, then the box, the address row and the text return, and draftChanged marks them as
    // still unsaved.
    view_.setChecked(ids::kPerSeat, true);
    view_.comboSelect(ids::kScope, scopeRow);
    view_.setText(ids::kTargets, targets);
  }
  updateTargetControls();
  state_.draftChanged = true;
  setStatus(saved.text + "\r\n" + format(kStatusSeatSaveLeavesTargets, kScopeTable[scopeRow].label));
}

void Page2Controller::onStoreResult() {
  // An empty channel ends the call, so a repeated message for a result already taken changes
  // nothing.
  std::optional<OperationResult> r = state_.channel->storeResults.tryTake();
  if (!r) return;
  endBusy();
  if (view_.exists(ids::kSaveStore)) writeText(ids::kSaveStore, "매장 서버 저장");
  // An edit made while the work ran breaks the match: started at generation 4 and now at 5, the
  // result shows its status but leaves the draft and the controls alone.
  const bool current = state_.editGeneration == state_.storeSaveGeneration;
  // Read and reset in one step, so a later store save is not taken for a release.
  const bool release = std::exchange(releasing_, false);
  if (release && r->error && !r->text.empty()) {
    // The marker is written and only the device step failed: this seat uses
    // the shared configuration now, so the controls show it.
    if (current) {
      state_.config = loadConfig();
      links_.frame.refreshAll(state_.config);
      state_.draftChanged = false;
      state_.volumeDraftChanged = false;
      links_.frame.committedConfigChanged();
    }
    setStatus(r->text + " · 장치 적용 실패: " + r->error.text());
    core::appendDiagnosticLog("settings.apply_all failed error=%q", r->error.text());
  } else if (r->error) {
    // With this error the server has the data, so the draft counts as saved, yet the configuration
    // is not reloaded because this PC did not take it. Other errors start polling only while a
    // store save is pending; if polling starts, no failure status is written here.
    if (r->error.is(ErrorKind::storeServerSavedWarning)) {
      if (current) {
        state_.draftChanged = false;
        state_.volumeDraftChanged = false;
      }
      links_.store.stopStorePolling();
      // A warning without an inner cause is shown by its own text.
      const Error cause = r->error.cause() ? r->error.cause() : r->error;
      setStatus(r->text + "\r\n서버에는 저장했지만 이 PC에 반영하지 못했습니다: " + cause.text());
    } else if (!state_.storeSavePending || !links_.store.startStorePolling(r->error)) {
      // Nothing follows the result up: it shows as it is.
      setStatus("작업 확인 필요 · 편집 내용 유지: " + r->error.text());
    }
    core::appendDiagnosticLog("settings.apply_all failed error=%q", r->error.text());
  } else {
    links_.store.stopStorePolling();
    // The configuration is replaced before the refresh and the flags are cleared after it, so the
    // controls are filled from the new values and end up unmarked.
    if (current) {
      state_.config = loadConfig();
      links_.frame.refreshAll(state_.config);
      state_.draftChanged = false;
      state_.volumeDraftChanged = false;
      links_.frame.committedConfigChanged();
    }
    setStatus(r->text);
    core::appendDiagnosticLog("settings.apply_all completed");
  }
  // The rule files may have changed whatever the outcome.
  readRule();
  updateTargetControls();
  updateCurrentRuleControls();
  links_.store.updateStoreSaveButtons();
  view_.invalidate();
}

void Page2Controller::onConfigChanged(const Config& saved) {
  // Later drafts start from the loaded entry, so a placement saved meanwhile is copied into it to
  // keep the base from holding the old one.
  if (loaded_) takeSwitcherPlacement(*loaded_, saved);
}

// ---- the overview's hand-over ----------------------------------------------------------

bool Page2Controller::loadRuleIntoMainEditor(const SettingsRuleRow& row) {
  // Refusal returns before anything is changed, and the caller learns from false that the entry
  // was not loaded.
  if (!confirmDiscard("선택한 설정을 불러오면 저장하지 않은 편집 내용이 바뀝니다. 계속할까요?")) return false;
  Config loaded = normalizeConfig(row.Config);
  // Supplies both this seat's placement and the folder reading that refreshFromConfig uses to find
  // the applied rule.
  const Config inForce = loadConfig();
  // The switcher's placement belongs to this seat, not to the loaded entry.
  keepSeatPlacement(loaded, inForce, rule_.rule.Placement);
  // The rule folder as that load read it.
  loaded.origin = inForce.origin;
  state_.config = std::move(loaded);
  // This fills page 2 with the rule applying to this seat and resets loaded_, so both the copy
  // below and the entry's own scope and targets have to come afterwards.
  links_.frame.refreshAll(state_.config);
  // The draft now starts from the loaded entry, not from this PC's files.
  loaded_ = state_.config;
  {
    ProgramWrite w(state_);
    // A shared entry has no rule path or targets, so ruleFromOverview records where it came from.
    // Any other entry shows its own: a seat rule for 7 and 8 selects the seat scope and lists both
    // values.
    if (row.Shared) {
      state_.ruleFromOverview = true;
      state_.currentRulePath.clear();
      view_.setChecked(ids::kPerSeat, false);
      view_.comboSelect(ids::kScope, kScopeCurrent);
      view_.setText(ids::kTargets, "");
    } else {
      state_.ruleFromOverview = false;
      state_.currentRulePath = row.Path;
      view_.setChecked(ids::kPerSeat, row.Override.Enabled);
      view_.comboSelect(ids::kScope, scopeRowOf(row.Override.TargetMode));
      view_.setText(ids::kTargets, joinTargetValues(row.Override.TargetValues));
    }
  }
  const std::string loadedText =
      row.Shared ? "매장 공용 설정 편집 중 · 이 PC에 저장 버튼은 이 PC에만, 매장 서버 저장 버튼은 매장 전체에 저장"
                 : format("%s 설정을 불러왔습니다 · 수정 후 저장하세요", row.Scope);
  setStatus(loadedText);
  updateTargetControls();
  updateCurrentRuleControls();
  writeText(ids::kLocationText, links_.frame.locationText());
  // Outdates any result still on its way, so onStoreResult will not replace the entry just loaded.
  state_.editGeneration++;
  state_.draftChanged = true;
  view_.invalidate();
  startDeviceRefreshKeeping(loadedText);
  return true;
}

void Page2Controller::onRuleDeleted(const std::string& text) {
  // The deleted rule may have been the one in force here, so the configuration is loaded again
  // before the controls are filled.
  state_.config = loadConfig();
  state_.ruleFromOverview = false;
  links_.frame.refreshAll(state_.config);
  links_.frame.committedConfigChanged();
  setStatus(text);
  startDeviceRefreshKeeping(text);
}

void Page2Controller::startDeviceRefreshKeeping(const std::string& confirmation) {
  // Stored before the refresh starts, so the confirmation is already in place while the devices
  // are scanned.
  state_.scanNotice = confirmation;
  links_.devices.startDeviceRefresh();
}

}  // namespace tonvari::settings_window
