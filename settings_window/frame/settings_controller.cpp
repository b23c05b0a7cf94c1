/*
 * Turns the settings window's events into changes of the shared SettingsState and calls on the
 * SettingsView, which does the actual control work. onCreate builds the controls, fills them from
 * the configuration and shows page 0; after that onCommand records edits, offers each command to
 * the registered page behaviours and falls back on its own command table. The draft lives in the
 * controls themselves: switcherDraft reads it back and sendPreview passes it to the preview
 * channel. Behaviours have to be added before onCreate to take part in creation. Child boxes are
 * kept in logical units and turned into pixels again whenever scale, scroll or page changes.
 */
#include "settings_window/frame/settings_controller.h"

#include <algorithm>

#include "config/config_source.h"
#include "config/loading.h"
#include "core/diagnostic_log.h"
#include "core/storage.h"
#include "core/window_messages.h"
#include "diagnostics/notification_observer.h"
#include "settings_window/frame/tab_order.h"
#include "support/format.h"
#include "support/strings.h"
#include "support/utf.h"

namespace tonvari::settings_window {
namespace {

using notify::kClicked;
using notify::kEditChange;
using notify::kSelChange;

// Holds the view's repainting while many children change.
class ChildBatch {
 public:
  // The destructor ends the batch on every way out of the scope, early returns included.
  explicit ChildBatch(SettingsView& v) : v_(v) { v_.beginChildBatch(); }
  ~ChildBatch() { v_.endChildBatch(); }
  // A copy would call endChildBatch a second time for one begin.
  ChildBatch(const ChildBatch&) = delete;
  ChildBatch& operator=(const ChildBatch&) = delete;

 private:
  SettingsView& v_;
};

// An id that is not in the control table counts as being on the page, so refreshScroll still
// places it.
bool onPage(int id, int page) {
  const ControlEntry* entry = findControl(id);
  return entry == nullptr || (entry->pages & pageBit(page)) != 0;
}

// The comparison is exact and case-sensitive; a key that is not in the list is treated by
// updateEarsetOptionAvailability as a theme without the earset button.
bool knownTheme(std::string_view theme) {
  for (const OptionRow& row : themeOptions()) {
    if (row.key == theme) return true;
  }
  return false;
}

std::vector<std::string> labelsOf(std::span<const OptionRow> rows) {
  std::vector<std::string> out;
  for (const OptionRow& r : rows) out.emplace_back(r.label);
  return out;
}
std::vector<std::string> labelsOf(std::span<const std::string_view> rows) {
  return std::vector<std::string>(rows.begin(), rows.end());
}

}  // namespace

// Leaves locationText and pictures unset: the first needs the controller's own state, and the
// constructor supplies both.
SettingsServices defaultSettingsServices() {
  SettingsServices s;
  // The window shows the counts of the rule files: each load reads them in
  // its one pass over the folder.
  s.loadConfig = [] { return loadConfig(true); };
  s.engineAvailable = [] { return core::managedVarnoRoot().found; };
  s.loadRule = [] { return loadMachineOverride(); };
  return s;
}

ThemePictures& noThemePictures() {
  class None final : public ThemePictures {
   public:
    Result<SettingsRaster> loadPicture(std::string_view) override { return Error("no pictures"); }
  };
  // The static lives until the program ends, so the pointer the constructor stores in services_
  // stays valid.
  static None none;
  return none;
}

SettingsController::SettingsController(SettingsState& state, SettingsView& view, SettingsStoreActions& store,
                                       SettingsPreviewChannel& preview, SettingsServices services)
    : state_(state), view_(view), store_(store), preview_(preview), services_(std::move(services)) {
  // Only services the caller left empty are replaced, so a caller can supply a single one and keep
  // the rest.
  const SettingsServices d = defaultSettingsServices();
  if (!services_.loadConfig) services_.loadConfig = d.loadConfig;
  // The lambda reads state_.config when it is called, so the text follows a later reload. It
  // captures this, so the controller must stay at the same address for as long as the service is
  // used.
  if (!services_.locationText) services_.locationText = [this] { return configLocationText(state_.config); };
  if (!services_.engineAvailable) services_.engineAvailable = d.engineAvailable;
  if (!services_.loadRule) services_.loadRule = d.loadRule;
  if (!services_.pictures) services_.pictures = &noThemePictures();
}

void SettingsController::addBehaviour(SettingsPageBehaviour* behaviour) {
  // Only the pointer is stored, so the object must outlive its use here. The order of adding is
  // the order of asking, and for commands, messages and timers the first behaviour that claims one
  // keeps it from the later ones.
  if (behaviour != nullptr) behaviours_.push_back(behaviour);
}

// ---- creation -------------------------------------------------------------------------

Error SettingsController::onCreate() {
  for (SettingsPageBehaviour* b : behaviours_) b->onCreateBegin(*this);
  state_.created = true;
  state_.surface.width = kLogicalWidth;
  state_.surface.height = kLogicalHeight;
  state_.surface.x = state_.surface.y = 0;
  state_.surface.children.clear();
  // refreshScroll returns at once until this is set, so it has to come before the call below.
  state_.surface.registered = true;
  view_.setSurfaceScale(state_.surface.scale);
  refreshScroll();

  preview_.committedConfigChanged();
  // Must be known before createControls, because the list from settingsControls depends on it.
  state_.engineAvailable = services_.engineAvailable();
  if (Error e = createControls()) return e;
  setInitialValues();
  for (SettingsPageBehaviour* b : behaviours_) {
    if (Error e = b->onCreate(*this)) return e;
  }
  // Comes after setInitialValues, which finds currentRulePath; selectPage needs that to decide
  // whether the rule button shows.
  selectPage(0);
  // Drops whatever was marked as an edit while the window was being filled, so the draft starts
  // out equal to the configuration. An edit made by an onCreated hook below is kept.
  state_.draftChanged = false;
  showDefaultScan();
  for (SettingsPageBehaviour* b : behaviours_) b->onCreated(*this);
  return Error();
}

Error SettingsController::createControls() {
  // While this is held, onCommand ignores the edit-change notifications that the writes below
  // cause, so building the window does not count as editing.
  ProgramWrite writing(state_);
  for (const ControlEntry& entry : settingsControls(state_.engineAvailable)) {
    if (!view_.createControl(entry)) {
      if (entry.cls == ControlClass::trackbar) {
        core::appendDiagnosticLog("settings.inline_volume create_failed error=%q", "볼륨 슬라이더 생성 실패");
        return Error("볼륨 슬라이더 생성 실패");
      }
      return errorf("컨트롤 %d 생성 실패", entry.id);
    }
    // setBusy disables and enables the ids in this set; entries marked as owned stay out, so its
    // loop leaves them alone.
    if (!entry.owned) state_.controls.insert(entry.id);
    placeChild(entry.id, entry.box);
    switch (entry.cls) {
      case ControlClass::trackbar:
        view_.setTrackRange(entry.id, 0, 100);
        view_.setTrackPos(entry.id, 50);
        break;
      case ControlClass::edit:
        // Three characters are enough for 100, the top of the track range set above. The test
        // covers six consecutive ids from the base.
        if (entry.id >= ids::kVolumeEditBase && entry.id < ids::kVolumeEditBase + 6) view_.setTextLimit(entry.id, 3);
        break;
      case ControlClass::comboBox:
        if (entry.id >= ids::kVolumeMuteBase && entry.id < ids::kVolumeMuteBase + 6) {
          for (std::string_view row : mutePolicyLabels()) view_.comboAdd(entry.id, std::string(row));
          view_.comboSelect(entry.id, 0);
        }
        break;
      // Starts hidden; selectPage shows the scan's bar only while state_.scanning is set.
      case ControlClass::progress: view_.setVisible(entry.id, false); break;
      default: break;
    }
  }
  return Error();
}

void SettingsController::setInitialValues() {
  ProgramWrite writing(state_);
  const Config& c = state_.config;
  view_.setText(ids::kGuardSeconds, format("%d", c.StartupModeGuardSeconds));
  view_.setChecked(ids::kShowEarset, c.ShowEarsetButton);
  // Has to follow the tick written just above: for an unknown theme it clears and disables the
  // box, and the other order would put the tick back.
  updateEarsetOptionAvailability(c.SwitcherTheme);

  // The rule that applies to this PC decides the per-seat switch, the scope
  // and the targets.
  std::string targets, scope = "current";
  // An empty path means that no enabled rule applies: selectPage then hides the rule button and
  // contextText names the shared scope.
  state_.currentRulePath.clear();
  // The configuration's own reading of the rule folder, when it has one.
  const MachineOverrideLookup rule = state_.config.origin.reading ? state_.config.origin.reading->appliedRule()
                                                                  : services_.loadRule();
  if (rule.found) {
    view_.setChecked(ids::kPerSeat, rule.rule.Enabled);
    // A rule that is found but switched off only unticks the per-seat box. Path and targets stay
    // empty and the scope stays "current", as if there were no rule.
    if (rule.rule.Enabled) {
      state_.currentRulePath = rule.path;
      targets = join(rule.rule.TargetValues, ", ");
      scope = rule.rule.TargetMode;
    }
  }

  fillCombo(ids::kPosition, labelsOf(positionOptions()), optionRow(positionOptions(), c.SwitcherPosition, 1));
  fillCombo(ids::kUserSpeaker, labelsOf(userSpeakerLabels()),
            c.UserSpeakerMode == "speaker" ? 1 : (c.UserSpeakerMode == "usb" ? 2 : 0));
  view_.setChecked(ids::kAlwaysTop, c.SwitcherAlwaysTop);
  view_.setChecked(ids::kPositionLocked, c.SwitcherPositionLocked);
  fillCombo(ids::kSize, labelsOf(sizeOptions()), optionRow(sizeOptions(), c.SwitcherSize, 1));
  fillCombo(ids::kTheme, labelsOf(themeOptions()), optionRow(themeOptions(), c.SwitcherTheme, 0));
  view_.setChecked(ids::kDisableClose, c.DisableSwitcherClose);
  const std::string lower = toLower(scope);
  // The scope is matched in lower case, so "IP" selects row 2. Anything unknown, like "current",
  // selects row 0, which contextText reads as this PC.
  fillCombo(ids::kScope, labelsOf(scopeLabels()),
            lower == "ip" ? 2 : (lower == "seat" ? 1 : (lower == "resolution" ? 3 : 0)));
  view_.setText(ids::kTargets, targets);
  view_.setText(ids::kLocationText, services_.locationText());
  // After a failed load the box is left unticked. Otherwise ApplyOnStart decides, and AutoStart
  // only when ApplyOnStart has no value.
  view_.setChecked(ids::kApplyOnStart, c.loadError ? false : c.ApplyOnStart.value_or(c.AutoStart));
  setStatus(kEditingNotice);
  // An unknown mode falls back to the speaker, as it does in switcherDraft, so exactly one of the
  // three buttons ends up ticked.
  const int radio = c.StartupMode == "usb" ? ids::kStartUsb
                                           : (c.StartupMode == "headset" ? ids::kStartHeadset : ids::kStartSpeaker);
  for (int id : {ids::kStartSpeaker, ids::kStartHeadset, ids::kStartUsb}) view_.setChecked(id, id == radio);
}

// The first device scan belongs to the device page; until one runs, the
// rescan button and the status say that the search is under way.
void SettingsController::showDefaultScan() {
  writeText(ids::kRescan, kScanningCaption);
  setStatus(kScanningStatus);
}

// ---- program writes ------------------------------------------------------------------------

void SettingsController::writeText(int id, const std::string& text) {
  ProgramWrite writing(state_);
  view_.setText(id, text);
}
void SettingsController::writeChecked(int id, bool on) {
  ProgramWrite writing(state_);
  view_.setChecked(id, on);
}
void SettingsController::writeComboSelection(int id, int row) {
  ProgramWrite writing(state_);
  view_.comboSelect(id, row);
}
void SettingsController::fillCombo(int id, const std::vector<std::string>& rows, int selected) {
  ProgramWrite writing(state_);
  // Emptying the list first lets a combo be filled again without doubling its rows; the selection
  // comes last because its row must exist by then.
  view_.comboReset(id);
  for (const std::string& row : rows) view_.comboAdd(id, row);
  view_.comboSelect(id, selected);
}
void SettingsController::setStatus(const std::string& text) {
  ProgramWrite writing(state_);
  showStatus(view_, text);
}

// ---- pages ------------------------------------------------------------------------------------

Box SettingsController::layoutBox(int id, int page) const {
  // The status log is the one control with a second position: on page 2 it leaves its table box.
  // colours() asks here too, so the background matches the place where the control really sits.
  if (id == ids::kStatusLog && page == 2) return Box{500, 338, 400, 68};
  const ControlEntry* entry = findControl(id);
  return entry ? entry->box : Box{};
}

void SettingsController::selectPage(int page) {
  // Any page outside 0 to 2 opens page 0; 3 and -1 both do.
  if (page < 0 || page > 2) page = 0;
  state_.currentPage = page;
  const uint8_t bit = pageBit(page);
  // Covers both loops and the behaviours' onPageShown, so the page changes in one repaint instead
  // of control by control.
  ChildBatch batch(view_);
  for (const ControlEntry& entry : settingsControls(state_.engineAvailable)) {
    if (!view_.exists(entry.id)) continue;
    bool shown = (entry.pages & bit) != 0;
    if (entry.id == ids::kScanProgress) shown = shown && state_.scanning;
    // The rule button shows only while a rule applies to this PC.
    if (entry.id == ids::kRuleButton) shown = shown && !state_.currentRulePath.empty();
    view_.setVisible(entry.id, shown);
  }
  for (const ControlEntry& entry : settingsControls(state_.engineAvailable)) {
    // Controls of all pages keep the box they already have. The others are placed anew because
    // refreshScroll skips pages that are not shown, so their pixels may date from an older scroll
    // position or scale.
    if (entry.pages == kAllPages || (entry.pages & bit) == 0 || !view_.exists(entry.id)) continue;
    placeChild(entry.id, layoutBox(entry.id, page));
  }
  // Runs after the standard visibility and placing, so a behaviour can still change either for its
  // own controls.
  for (SettingsPageBehaviour* b : behaviours_) b->onPageShown(*this, page);
  // The look of an owner-drawn button depends on the current page, so the page buttons have to be
  // redrawn although nothing in them was written.
  for (int id : {ids::kPageDevices, ids::kPageSwitcher, ids::kPageSave}) view_.invalidateControl(id);
  view_.invalidate();
}

// ---- commands ---------------------------------------------------------------------------------

bool SettingsController::isEditCommand(int id, int code) {
  switch (id) {
    case 110:
    case 111:
    case 120:
    case 121:
    case 130:
    case 131:
    case 306:
    case 310:
    case 311:
    case 312:
    case 316: return code == kSelChange;
    case 301:
    case 302:
    case 303:
    case 304:
    case 307:
    case 313:
    case 314:
    case 315:
    case 320: return code == kClicked;
    case 317:
    case 327: return code == kEditChange;
    default: return false;
  }
}

const std::vector<SettingsController::CommandEntry>& SettingsController::commandTable() {
  using C = SettingsController;
  // Each row holds id, notification code, whether the command is ignored while busy, and the
  // handler. A row with nullptr has no action of the controller's own; where its flag is true it
  // still keeps the command from the behaviours during busy work.
  static const std::vector<CommandEntry> table = {
      {ids::kPageDevices, kClicked, false, &C::pageButtonCommand},
      {ids::kPageSwitcher, kClicked, false, &C::pageButtonCommand},
      {ids::kPageSave, kClicked, false, &C::pageButtonCommand},
      {ids::kPerSeat, kClicked, false, nullptr},
      {ids::kScope, kSelChange, false, nullptr},
      {ids::kAlwaysTop, kClicked, false, &C::windowOptionCommand},
      {ids::kDisableClose, kClicked, false, &C::windowOptionCommand},
      {ids::kPositionLocked, kClicked, false, &C::windowOptionCommand},
      {ids::kShowEarset, kClicked, false, &C::windowOptionCommand},
      {ids::kPosition, kSelChange, true, &C::switcherOptionCommand},
      {ids::kUserSpeaker, kSelChange, true, &C::switcherOptionCommand},
      {ids::kSize, kSelChange, true, &C::switcherOptionCommand},
      {ids::kTheme, kSelChange, true, &C::switcherOptionCommand},
      {ids::kApplySpeaker, kClicked, true, nullptr},
      {ids::kApplyHeadset, kClicked, true, nullptr},
      {ids::kApplyUsb, kClicked, true, nullptr},
      {ids::kRescan, kClicked, true, nullptr},
      {ids::kSaveSeat, kClicked, true, nullptr},
      {ids::kSaveStore, kClicked, true, nullptr},
      {ids::kReloadStore, kClicked, true, nullptr},
      {ids::kPreview, kClicked, true, &C::previewCommand},
      {ids::kRuleButton, kClicked, true, nullptr},
      {ids::kRuleOverview, kClicked, true, nullptr},
  };
  return table;
}

// Both id and code must match, so other notifications of a listed control find no entry and are
// not held back while busy.
const SettingsController::CommandEntry* SettingsController::findCommand(int id, int code) {
  for (const CommandEntry& e : commandTable()) {
    if (e.id == id && e.code == code) return &e;
  }
  return nullptr;
}

bool SettingsController::ignoredWhileBusy(int id, int code) {
  const CommandEntry* e = findCommand(id, code);
  return e != nullptr && e->ignoredWhileBusy;
}

void SettingsController::markEdited() {
  // The number only grows, so code that remembered an earlier value can tell that the draft was
  // edited since.
  ++state_.editGeneration;
  state_.draftChanged = true;
}

void SettingsController::onCommand(int id, int code) {
  if (!state_.created) return;
  // What the program writes into a control is no edit, and nothing reacts to it.
  if (state_.programWrites > 0 && code == kEditChange) return;
  const bool edit = isEditCommand(id, code);
  // Marks the draft even if the command is then ignored because the window is busy: the control
  // has changed either way.
  if (edit) markEdited();
  const CommandEntry* entry = findCommand(id, code);
  if (!(entry != nullptr && entry->ignoredWhileBusy && state_.busy)) {
    bool handled = false;
    for (SettingsPageBehaviour* b : behaviours_) {
      // Behaviours are asked before the table. The first that returns true ends the search and
      // also keeps the controller's own handler from running.
      if (b->onCommand(*this, id, code)) {
        handled = true;
        break;
      }
    }
    if (!handled && entry != nullptr && entry->handler != nullptr) (this->*(entry->handler))(id);
  }
  // A handler may just have replaced the status, for instance with the preview notice; while a
  // store save is pending its text goes back.
  if (edit && state_.storeSavePending && !state_.storePendingText.empty()) setStatus(state_.storePendingText);
  // Runs for each behaviour, even if the command was claimed or ignored while busy.
  for (SettingsPageBehaviour* b : behaviours_) b->afterCommand(*this, id, code);
  view_.invalidate();
}

void SettingsController::onControlScroll(int id, int code) {
  for (SettingsPageBehaviour* b : behaviours_) {
    if (b->onControlScroll(*this, id, code)) return;
  }
}

// The page number is the distance from the first page button, so the three ids must follow one
// another in page order.
void SettingsController::pageButtonCommand(int id) { selectPage(id - ids::kPageDevices); }

SwitcherDraft SettingsController::switcherDraft() const {
  // Values come straight from the controls, including unsaved ones; only the two position flags
  // come from state_. The guard seconds are passed as typed, without being parsed here.
  SwitcherDraft d;
  d.sizeRow = view_.comboSelection(ids::kSize);
  d.themeRow = view_.comboSelection(ids::kTheme);
  d.positionRow = view_.comboSelection(ids::kPosition);
  d.userSpeakerRow = view_.comboSelection(ids::kUserSpeaker);
  d.showEarset = view_.checked(ids::kShowEarset);
  d.alwaysTop = view_.checked(ids::kAlwaysTop);
  d.positionLocked = view_.checked(ids::kPositionLocked);
  d.disableClose = view_.checked(ids::kDisableClose);
  d.applyOnStart = view_.checked(ids::kApplyOnStart);
  d.startupMode = view_.checked(ids::kStartHeadset) ? "headset" : (view_.checked(ids::kStartUsb) ? "usb" : "speaker");
  d.guardSecondsText = view_.text(ids::kGuardSeconds);
  d.positionPicked = state_.positionPicked;
  d.positionDragged = state_.positionDragged;
  return d;
}

// Shows the draft in the switcher. A preview that could not be shown says
// so; the draft stays either way.
bool SettingsController::sendPreview() {
  SwitcherDraft draft = switcherDraft();
  const int row = draft.positionRow;
  Error e = preview_.notifyPreview(draft);
  // notifyPreview may change the draft's position row. The combo follows before the error is
  // looked at, so it agrees with the draft after a failure too.
  if (draft.positionRow != row) writeComboSelection(ids::kPosition, draft.positionRow);
  if (e) {
    setStatus("미리보기 표시 실패 · 편집 내용 유지: " + e.text());
    return false;
  }
  // Cleared only once the preview succeeded; after a failure the next attempt still carries the
  // user's pick.
  state_.positionPicked = false;
  return true;
}

void SettingsController::windowOptionCommand(int id) {
  // The box has already changed when the click arrives, so unticked here means the user has just
  // unlocked the position. If unlocking fails, the method returns without sending a preview.
  if (id == ids::kPositionLocked && !view_.checked(ids::kPositionLocked)) {
    SwitcherDraft draft = switcherDraft();
    if (Error e = preview_.unlockPosition(draft)) {
      setStatus("현재 위치를 편집 내용에 기록하지 못했습니다: " + e.text());
      return;
    }
    writeComboSelection(ids::kPosition, draft.positionRow);
    // From here on the position counts as dragged, not as picked from the list. sendPreview below
    // reads a fresh draft and so carries both flags.
    state_.positionPicked = false;
    state_.positionDragged = true;
  }
  if (sendPreview()) setStatus("현재 선택한 설정 미리보기 · 저장 버튼으로 확정하세요");
}

void SettingsController::switcherOptionCommand(int id) {
  if (id == ids::kPosition) {
    // Picking a row replaces an earlier drag, so the two flags are never left set together here.
    state_.positionPicked = true;
    state_.positionDragged = false;
  }
  if (id == ids::kTheme) {
    const int row = view_.comboSelection(ids::kTheme);
    const std::span<const OptionRow> rows = themeOptions();
    // Runs before the preview, so a theme without the earset button is previewed with that box
    // already cleared. The range test keeps a row below zero or past the list from being used as
    // an index.
    updateEarsetOptionAvailability(row >= 0 && static_cast<size_t>(row) < rows.size() ? rows[row].key : "");
  }
  sendPreview();
}

void SettingsController::previewCommand(int) {
  // Says only that the request went out; the confirmation that it is on screen comes later with
  // kMessagePreviewShown.
  if (sendPreview()) setStatus("미리보기 요청 전달 · 표시 확인 대기 · 저장/장치 적용 없음");
}

void SettingsController::updateEarsetOptionAvailability(std::string_view theme) {
  if (!view_.exists(ids::kShowEarset)) return;
  const bool supported = knownTheme(theme);
  // Depends on busy as well, so setBusy has to clear the flag before it calls this method.
  view_.setEnabled(ids::kShowEarset, supported && !state_.busy);
  if (supported) {
    writeText(ids::kShowEarset, "이어셋 버튼 표시");
  } else {
    // The tick is not remembered: going back to a known theme enables the box again but leaves it
    // unticked.
    writeChecked(ids::kShowEarset, false);
    writeText(ids::kShowEarset, "이어셋 사용 불가 (예전 테마)");
  }
}

// ---- busy, draft, closing ----------------------------------------------------------------------

void SettingsController::setBusy(bool on, BusyWork work) {
  // Only the change from idle to busy records the kind of work and the start time. A second call
  // while busy leaves both alone, so onClose measures from the first one.
  if (on && !state_.busy) {
    state_.busyWork = work;
    state_.busySince = view_.now();
  }
  state_.busy = on;
  for (int id : state_.controls) view_.setEnabled(id, !on);
  if (on) return;
  // The loop above enabled its controls regardless of the theme, so the earset box has to be
  // checked again. Without a valid combo row the configured theme decides.
  const int row = view_.comboSelection(ids::kTheme);
  const std::span<const OptionRow> rows = themeOptions();
  updateEarsetOptionAvailability(row >= 0 && static_cast<size_t>(row) < rows.size() ? rows[row].key
                                                                                    : state_.config.SwitcherTheme);
  for (SettingsPageBehaviour* b : behaviours_) b->onBusyEnded(*this);
}

bool SettingsController::confirmDiscardSettingsDraft(const std::string& question) {
  // True means the caller may go on. Nothing is asked while neither the settings nor the volume
  // draft has changed.
  if (!state_.draftChanged && !state_.volumeDraftChanged) return true;
  return view_.askYesNo(question);
}

void SettingsController::onClose() {
  if (state_.busy) {
    // Device work cannot be interrupted from here, however long it lasts; the offer to stop
    // waiting is only for other work.
    if (state_.busyWork == BusyWork::deviceApply) {
      view_.messageBox(kCloseWhileApplying, false);
      return;
    }
    // An engine that never answers must not hold the window for ever: after
    // a while the close offers to stop waiting. The operation fails where
    // it waits and no local file changes.
    if (millisBetween(state_.busySince, view_.now()) < kStopWaitingAfterMillis) {
      view_.messageBox(kCloseWhileStoreBusy, false);
      return;
    }
    if (!view_.askYesNo(kStopWaitingQuestion)) return;
    core::appendDiagnosticLog("settings.close stop_waiting busy_ms=%d", millisBetween(state_.busySince, view_.now()));
    // The waits are ended before the window goes. This way out skips both the behaviours'
    // confirmClose and the question about unsaved changes.
    store_.abortWaits();
    view_.destroyWindow();
    return;
  }
  // Any behaviour can stop the close by returning false; the question about the draft comes last,
  // so it is not asked in vain.
  for (SettingsPageBehaviour* b : behaviours_) {
    if (!b->confirmClose(*this)) return;
  }
  if (confirmDiscardSettingsDraft("저장하지 않은 변경을 버리고 닫을까요?")) view_.destroyWindow();
}

void SettingsController::onDestroy() {
  // First the preview ends and the instance lock goes: a behaviour's own
  // steps may wait (the engine session's end), and a new start must find a
  // window or make one meanwhile.
  preview_.settingsClosed();
  view_.releaseInstance();
  for (SettingsPageBehaviour* b : behaviours_) b->onDestroy(*this);
  // Stays true while the behaviours shut down; afterwards onCommand drops whatever still arrives.
  state_.created = false;
  view_.quit();
}

// ---- private messages ---------------------------------------------------------------------------

bool SettingsController::onMessage(uint32_t message, uint64_t wParam) {
  for (SettingsPageBehaviour* b : behaviours_) {
    // A behaviour that returns true hides the message from the cases below, the reload of the
    // configuration included.
    if (b->onMessage(*this, message, wParam)) return true;
  }
  switch (message) {
    case core::kAudioObservationMessage: diagnostics::drainAudioObservations(); return true;
    case core::kMessageConfigChanged:
      state_.config = services_.loadConfig();
      // A clean draft follows where the switcher now is (a drag or a lock of
      // its own), so that a save does not put it back.
      if (!state_.draftChanged) {
        // Writes as the program, so the draft stays clean. A draft with edits keeps its controls,
        // although state_.config is already the new one.
        writeChecked(ids::kPositionLocked, state_.config.SwitcherPositionLocked);
        writeComboSelection(ids::kPosition, optionRow(positionOptions(), state_.config.SwitcherPosition, 1));
      }
      writeText(ids::kLocationText, services_.locationText());
      view_.invalidate();
      return true;
    case core::kMessagePreviewStateChanged: {
      // The change was made in the preview window and is not saved yet, so it counts as an edit
      // even if the session cannot be read below.
      markEdited();
      view_.invalidate();
      std::optional<Config> session = preview_.readPreviewSession();
      if (!session) return true;
      writeComboSelection(ids::kPosition, optionRow(positionOptions(), session->SwitcherPosition, 1));
      writeChecked(ids::kPositionLocked, session->SwitcherPositionLocked);
      writeChecked(ids::kAlwaysTop, session->SwitcherAlwaysTop);
      writeChecked(ids::kDisableClose, session->DisableSwitcherClose);
      state_.positionPicked = false;
      // A "custom" position comes from moving the window, any other from the list, and the flag
      // has to agree with the row just written.
      state_.positionDragged = session->SwitcherPosition == "custom";
      setStatus("미리보기에서 바꾼 위치와 창 옵션을 편집 내용에 반영했습니다 · 저장 버튼으로 확정하세요");
      return true;
    }
    case core::kMessagePreviewShown: {
      const uint64_t token = preview_.lastPreviewToken();
      // Only the answer to the latest preview counts: if the last token is 8, a late message with
      // 7 leaves the status alone. Zero never matches.
      if (token != 0 && wParam == token) {
        setStatus("편집 내용을 실제 전환 창에 표시했습니다 · 저장/서버 전송/장치 적용 없음");
      }
      return true;
    }
    default: return false;
  }
}

void SettingsController::onTimer(uintptr_t id) {
  for (SettingsPageBehaviour* b : behaviours_) {
    if (b->onTimer(*this, id)) return;
  }
}

// ---- surface ---------------------------------------------------------------------------------------

void SettingsController::placeChild(int id, const Box& box) {
  // Recorded in logical units before the conversion; refreshScroll places from this record later
  // and tabOrder sorts by it.
  state_.surface.children[id] = box;
  view_.placeControl(id, childPixels(state_.surface, box));
}

void SettingsController::refreshScroll() {
  if (!state_.surface.registered) return;
  // Showing or hiding a bar resizes the client area, and the system tells
  // the window so (WM_SIZE) while the bar is being set: that nested call
  // only asks for another round, and the rounds repeat until the client
  // area stays the same.
  if (refreshing_) {
    refreshAgain_ = true;
    return;
  }
  refreshing_ = true;
  // Showing one bar can make the other necessary or needless; the limit of four rounds keeps two
  // bars that undo each other from looping for ever.
  for (int round = 0; round < 4; ++round) {
    refreshAgain_ = false;
    const PixelRect client = view_.clientRect();
    const ScrollState bars = clampScroll(state_.surface, client);
    view_.setScrollBar(ScrollBar::horizontal, bars.horizontal.max, bars.horizontal.page, bars.horizontal.pos);
    view_.setScrollBar(ScrollBar::vertical, bars.vertical.max, bars.vertical.page, bars.vertical.pos);
    // Settled only if no nested call asked for another round and the client area is still the one
    // the bars were worked out for.
    if (!refreshAgain_ && view_.clientRect() == client) break;
  }
  refreshing_ = false;
  // The children of the other pages are placed when their page is shown.
  ChildBatch batch(view_);
  for (const auto& [id, box] : state_.surface.children) {
    // Scrolling, resizing and a new scale all end here, so this loop is what moves the visible
    // controls.
    if (onPage(id, state_.currentPage)) view_.placeControl(id, childPixels(state_.surface, box));
  }
  view_.invalidate();
}

void SettingsController::onSize() { refreshScroll(); }

void SettingsController::onScroll(ScrollBar bar, int code, int32_t trackPos) {
  SettingsSurface& s = state_.surface;
  const PixelRect client = view_.clientRect();
  const bool horizontal = bar == ScrollBar::horizontal;
  const int32_t content = roundScaled((horizontal ? s.width : s.height) * s.scale);
  const int32_t page = std::max(horizontal ? client.w : client.h, 0);
  // Content of 990 pixels in a client 700 high can scroll by 290; if the client is larger the
  // result is negative and becomes 0.
  const int32_t maxPos = std::max(content - page, 0);
  // A reference into the surface: the assignment below changes the stored offset, which
  // refreshScroll then applies to bars and children.
  int32_t& offset = horizontal ? s.x : s.y;
  offset = scrolledOffset(offset, code, s.scale, static_cast<uint32_t>(page), trackPos, maxPos);
  refreshScroll();
}

void SettingsController::onWheel(int32_t delta) {
  // wheelOffset is given neither the content nor the client size, so the far limit can only be
  // applied in refreshScroll, where clampScroll sees both.
  state_.surface.y = wheelOffset(state_.surface.y, delta, state_.surface.scale);
  refreshScroll();
}

void SettingsController::onDpiChanged(uint32_t dpi, const PixelRect& suggested) {
  // The scale is set before the window moves, because the move can bring a size message whose
  // refreshScroll must already use it. The explicit refresh at the end covers a move that leaves
  // the size unchanged.
  state_.surface.scale = scaleForDpiChange(dpi);
  view_.setSurfaceScale(state_.surface.scale);
  view_.moveWindow(suggested);
  refreshScroll();
}

// ---- painting ----------------------------------------------------------------------------------------

std::string SettingsController::contextText() const {
  for (const SettingsPageBehaviour* b : behaviours_) {
    // The first behaviour that returns a text replaces the whole line; otherwise it is put
    // together below.
    if (std::optional<std::string> t = b->contextText(*this)) return *t;
  }
  std::string scope = state_.currentRulePath.empty() || state_.ruleFromOverview ? "매장 공용" : "이 PC 공용 사용";
  // A ticked per-seat box overrides the scope chosen above. No selection (a row below zero) reads
  // like row 0.
  if (view_.checked(ids::kPerSeat)) scope = view_.comboSelection(ids::kScope) <= 0 ? "이 PC" : "조건별 자리";
  const std::string draft = state_.draftChanged || state_.volumeDraftChanged ? "저장하지 않은 편집 내용"
                                                                             : "저장 기준값";
  std::string location = view_.text(ids::kLocationText);
  // The location control can hold several lines; only the first fits the header, so the text is
  // cut at the first line break.
  if (size_t end = location.find("\r\n"); end != std::string::npos) location.resize(end);
  if (state_.engineAvailable) return format("%s · 서버 저장 범위: %s · %s", draft, scope, location);
  return format("%s · 저장 범위: 이 PC · %s", draft, location);
}

std::shared_ptr<const SettingsRaster> SettingsController::thumbnail() {
  const int row = view_.comboSelection(ids::kTheme);
  const bool earset = view_.checked(ids::kShowEarset);
  const std::string key = thumbnailPath(row, earset);
  // The picture is loaded again only when theme or earset box changes its path. A failed load is
  // remembered too, so repainting does not try the same file each time.
  if (key != thumbnailKey_ || !thumbnailTried_) {
    thumbnailKey_ = key;
    thumbnailTried_ = true;
    thumbnail_.reset();
    Result<SettingsRaster> picture = services_.pictures->loadPicture(key);
    if (picture.ok() && picture->width > 0 && picture->height > 0) {
      // Mixed with the card's colour once, when loaded, so the kept picture is opaque and painting
      // need not blend it.
      thumbnail_ = std::make_shared<const SettingsRaster>(compositeOver(*picture, colour::kCard));
    }
  }
  return thumbnail_;
}

std::vector<PaintOp> SettingsController::paintPlan() {
  PaintInputs in;
  in.page = state_.currentPage;
  in.engineAvailable = state_.engineAvailable;
  in.storeVerified = store_.verified();
  in.contextText = contextText();
  in.scale = state_.surface.scale;
  in.scrollX = state_.surface.x;
  in.client = view_.clientRect();
  // Only page 1 shows the picture, so the other pages do not cause a load.
  if (in.page == 1) in.thumbnail = thumbnail();
  return settingsPaintPlan(in);
}

// ---- keyboard ------------------------------------------------------------------------------------

std::vector<int> SettingsController::tabOrder() const {
  std::vector<TabStop> stops;
  for (const ControlEntry& entry : settingsControls(state_.engineAvailable)) {
    if ((entry.style & style::kTabStop) == 0 || !view_.exists(entry.id)) continue;
    if (!view_.visible(entry.id) || !view_.enabled(entry.id)) continue;
    // The recorded box is preferred because a control can sit elsewhere on this page than in the
    // table, as the status log does on page 2.
    const auto placed = state_.surface.children.find(entry.id);
    stops.push_back(TabStop{entry.id, placed != state_.surface.children.end() ? placed->second : entry.box});
  }
  return readingOrder(std::move(stops));
}

int SettingsController::nextFocus(int focused, bool backwards) const {
  // The order is worked out anew for each key press, so controls that were hidden or disabled
  // meanwhile are left out.
  return nextTabStop(tabOrder(), focused, backwards);
}

bool SettingsController::pressesOnEnter(int focused) const {
  const ControlEntry* entry = findControl(focused);
  // The low four bits of a button style hold its type as a number, not as separate flags, so they
  // are masked and compared whole.
  return entry != nullptr && entry->cls == ControlClass::button && (entry->style & 0xF) == style::kOwnerDraw &&
         view_.exists(focused) && view_.visible(focused) && view_.enabled(focused);
}

ButtonLook SettingsController::buttonLook(int id, bool pressed, bool disabled, bool focused) const {
  return ownerButtonLook(id, state_.currentPage, pressed, disabled, focused);
}

ControlColours SettingsController::colours(int id) const {
  const ControlEntry* entry = findControl(id);
  // An id outside the table gets the page's colours, as if it lay on the bare page.
  if (entry == nullptr) return ControlColours{false, colour::kBody, colour::kPage, colour::kPage};
  return controlColours(*entry, layoutBox(id, state_.currentPage), state_.currentPage);
}

}  // namespace tonvari::settings_window
