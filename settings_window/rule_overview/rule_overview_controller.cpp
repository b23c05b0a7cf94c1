/*
 * Keeps the rule list, its details and the buttons in step, and carries a deletion from the
 * question to its result. refresh() reloads everything and ends in onSelectionChanged(), which
 * sets the details and button states. onDelete() raises busy_ and hands deleteRule to a worker;
 * the worker leaves its result in results_ and posts a message, upon which onDeleteResult() lowers
 * busy_ and refreshes. The worker shares only the store and the queue with the controller.
 */
#include "settings_window/rule_overview/rule_overview_controller.h"

#include <memory>
#include <optional>
#include <utility>

#include "config/config_source.h"
#include "config/machine_override.h"
#include "core/storage.h"

namespace tonvari::settings_window {

using namespace overview_ids;

const std::vector<OverviewControl>& ruleOverviewControls() {
  static const std::vector<OverviewControl> controls = {
      {kSummary, OverviewControlKind::staticText, "", 24, 72, 840, 24},
      {kHeadFirst + 0, OverviewControlKind::columnHead, "상태", 28, 102, 90, 22},
      {kHeadFirst + 1, OverviewControlKind::columnHead, "적용 범위", 125, 102, 105, 22},
      {kHeadFirst + 2, OverviewControlKind::columnHead, "대상", 240, 102, 250, 22},
      {kHeadFirst + 3, OverviewControlKind::columnHead, "시작 모드", 500, 102, 100, 22},
      {kHeadFirst + 4, OverviewControlKind::columnHead, "설정 파일", 610, 102, 250, 22},
      {kList, OverviewControlKind::listBox, "", 20, 128, 860, 222},
      {kDetailsLabel, OverviewControlKind::staticText, "선택한 설정 상세", 24, 360, 170, 24},
      {kDetails, OverviewControlKind::detailsEdit, "", 20, 386, 860, 70},
      {kLoad, OverviewControlKind::ownerButton, "선택 설정 불러오기", 477, 476, 160, 36},
      {kDelete, OverviewControlKind::ownerButton, "선택 설정 삭제", 647, 476, 135, 36},
      {kClose, OverviewControlKind::ownerButton, "닫기", 808, 476, 72, 36},
  };
  return controls;
}

std::vector<OverviewPaintOp> ruleOverviewPaintPlan() {
  using Op = OverviewPaintOp;
  // Painted in this order, later entries cover earlier ones: the line at 58 to 60 lies over the
  // bottom of the band. The numbers are left, top, right and bottom, not a width and height as in
  // the control table.
  return {
      {Op::fillClient, 0, 0, 0, 0, 0xF4F7FB, {}, Op::baseFont},
      {Op::fillRect, 0, 0, kOverviewWidth, 60, 0x101C30, {}, Op::baseFont},
      {Op::fillRect, 0, 58, kOverviewWidth, 60, 0x18C7D9, {}, Op::baseFont},
      {Op::drawText, 24, 10, 860, 34, 0xFFFFFF, kOverviewTitle, Op::titleFont},
      {Op::drawText, 24, 36, 860, 56, 0xBFDBFE, "공용·자리·IP·해상도 규칙을 확인하고 선택한 범위를 편집합니다.",
       Op::baseFont},
  };
}

RuleOverviewController::RuleOverviewController(RuleOverviewView& view, std::shared_ptr<RuleStore> store,
                                               RuleOverviewLinks links)
    : view_(view),
      store_(std::move(store)),
      opener_(links.opener),
      follow_(links.store),
      sources_(std::move(links.sources)) {
  // The pairing holds only when both members are defaults, because the details then rely on what
  // the row collector left in `applied`. If the caller supplies one of them, the other gets its
  // independent default below.
  if (!sources_.collectRows && !sources_.storageDetails) {
    // The storage details name the rule that applies here: the rows have
    // just read every rule file for it, so the details take it from them.
    auto applied = std::make_shared<std::optional<MachineOverrideLookup>>();
    sources_.collectRows = [applied] {
      MachineOverrideLookup found;
      std::vector<SettingsRuleRow> rows = collectSettingsRuleRows(currentRuleRowContext(), &found);
      *applied = std::move(found);
      return rows;
    };
    sources_.storageDetails = [applied] {
      // A lookup serves one call and is then dropped, so details asked for without a new
      // collection are not built from an old one.
      if (!*applied) return audioStorageDetails();
      std::string text = audioStorageDetails(**applied);
      applied->reset();
      return text;
    };
  }
  if (!sources_.collectRows) sources_.collectRows = [] { return collectSettingsRuleRows(); };
  if (!sources_.storageDetails) sources_.storageDetails = [] { return audioStorageDetails(); };
  if (!sources_.machineName) sources_.machineName = [] { return core::currentMachineName(); };
  if (!sources_.resolution) sources_.resolution = [] { return currentResolution(); };
}

void RuleOverviewController::onCreate() { refresh(); }

void RuleOverviewController::refresh() {
  // The rows come first: collecting them fills the lookup that the default storage details use up.
  rows_ = sources_.collectRows();
  // Once per refresh, not per selection.
  storageDetails_ = sources_.storageDetails();
  std::vector<std::string> lines;
  lines.reserve(rows_.size());
  for (const SettingsRuleRow& row : rows_) lines.push_back(ruleRowText(row));
  view_.listFill(lines);
  if (!rows_.empty()) view_.listSelect(0);
  view_.setText(kSummary, ruleOverviewSummary(rows_, sources_.machineName(), sources_.resolution()));
  // Called directly so that an empty list gets its details and button states too.
  onSelectionChanged();
}

// The pointer leads into rows_ and is void once refresh() replaces them. The range check also
// covers a view selection that does not match the rows.
std::pair<const SettingsRuleRow*, int> RuleOverviewController::selectedRow() const {
  const int i = view_.listSelection();
  if (i < 0 || i >= static_cast<int>(rows_.size())) return {nullptr, -1};
  return {&rows_[i], i};
}

void RuleOverviewController::onSelectionChanged() {
  const RuleSelection s = ruleSelection(selectedRow().first, storageDetails_);
  view_.setText(kDetails, s.details);
  // While a deletion runs, moving the selection still changes the details but cannot enable the
  // buttons again.
  view_.setEnabled(kLoad, s.loadEnabled && !busy_);
  view_.setEnabled(kDelete, s.deleteEnabled && !busy_);
  view_.setText(kDelete, std::string(s.deleteCaption));
}

void RuleOverviewController::onLoad() {
  if (busy_) return;
  const SettingsRuleRow* row = selectedRow().first;
  if (!row || row->Override.UseShared) return;
  // The opener gets a copy, so its row stays valid even if rows_ is replaced during the call.
  const SettingsRuleRow copy = *row;
  (void)opener_.loadIntoEditor(copy);
  // Closed also when the user kept the draft.
  view_.destroyWindow();
}

void RuleOverviewController::onDelete() {
  if (busy_) return;
  const SettingsRuleRow* selected = selectedRow().first;
  if (!selected || selected->Shared) return;
  if (!view_.ask(std::string(kConfirmDeleteCaption), confirmRuleDeleteText(*selected, store_->installed()))) return;
  // Raised before the worker starts, so a second load or deletion is turned away until the result
  // has been handled.
  busy_ = true;
  view_.setEnabled(kLoad, false);
  view_.setEnabled(kDelete, false);
  view_.setText(kDetails, "설정을 삭제하고 서버 저장 여부를 확인하는 중입니다…");
  opener_.setEditorBusy(true);
  Error err = view_.startWorker([row = *selected, store = store_, results = results_, post = view_.poster()] {
    // The result is queued before the message is posted, so the handler finds it. The job holds a
    // copy of the row and shared pointers, never the controller, and may therefore finish after
    // the window is gone.
    results->put(deleteRule(row, *store));
    post(kMessageRuleDeleted);
  });
  // Without a worker no message will arrive, so the busy state is undone here.
  if (err) {
    busy_ = false;
    opener_.setEditorBusy(false);
    view_.errorBox("설정 삭제 실패: " + err.text());
    refresh();
  }
}

void RuleOverviewController::onDeleteResult() {
  std::optional<RuleDeleteResult> r = results_->tryTake();
  if (!r) return;
  busy_ = false;
  opener_.setEditorBusy(false);
  // There are three outcomes: deleted, left pending by the store, and failed. Pending is reported
  // in the details and followed up by polling, not shown as an error.
  if (!r->error) {
    opener_.ruleDeleted(r->text);
    refresh();
  } else if (r->error.is(ErrorKind::storePending)) {
    // The refresh must come first, because it rewrites the details and would erase the pending
    // text.
    refresh();
    view_.setText(kDetails, follow_.storePendingText(r->error));
    follow_.startStorePolling(r->error);
  } else {
    view_.errorBox("설정 삭제 실패: " + r->error.text());
    // Replaces the progress text with the selected rule's details and sets the buttons again, now
    // that busy_ is down.
    refresh();
  }
}

void RuleOverviewController::onClose() { view_.destroyWindow(); }

}  // namespace tonvari::settings_window
