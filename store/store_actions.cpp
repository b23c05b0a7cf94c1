/*
 * Turns requests of the settings window into store saves with local follow-ups, and works out what
 * the window does while a save is unsettled. A save or deletion notes the local files before
 * sending and passes a commit that changes them only if they still match. StoreFollowUp then
 * tracks the pending save: a timer tick goes through EditorStatusPollGate, which lets one poll run
 * at a time, and the poll's result ends or continues the timer. Its methods return StoreEffects
 * for the caller to carry out, and compare edit generations so that edits made after the save are
 * kept.
 */
#include "store/store_actions.h"

#include "config/loading.h"
#include "config/machine_override.h"
#include "config/seat_saving.h"
#include "core/storage.h"
#include "platform/file.h"
#include "store/install.h"
#include "store/store_names.h"
#include "support/format.h"
#include "support/paths.h"
#include "support/utf.h"

namespace tonvari::store {
namespace {

// Three states are possible: read, missing, or neither when the read failed for another reason.
// The last matches nothing later, so a file that could not be read does not count as unchanged.
struct Baseline {
  std::string path;
  bool read = false;
  bool missing = false;  // the read failed because nothing is there
  std::string bytes;
};

Baseline readBaseline(const std::string& path) {
  Baseline b;
  b.path = path;
  Result<std::string> r = platform::readWholeFile(path);
  b.read = r.ok();
  if (r.ok()) b.bytes = std::move(r).value();
  b.missing = !r.ok() && r.error().is(ErrorKind::notExist);
  return b;
}

// A failure shown here belongs to a request that is still open, so the label says that the stage
// of acceptance is unknown, not that the store refused.
std::string pendingLabel(const std::string& status) {
  if (status == "failed") return "실패 응답 · 접수 단계 미확인";
  if (status == "cancelled") return "취소 응답 · 접수 단계 미확인";
  if (status == "partial" || status == "pending") return "서버 저장 대기/부분 완료";
  if (status == "connection-required") return "조회 연결 종료";
  return "저장 결과 미확인";
}

}  // namespace

StoreResult currentSeatSave(const Config& config) {
  SeatSaveResult r = saveMachineConfigurationForTargets("current", {}, config);
  if (r.error) return StoreResult{"", r.error};
  return StoreResult{"이 PC에 저장 완료 · " + baseName(r.path) + " · 서버 전송/장치 적용 없음", Error()};
}

Error commitStoreEditorDraft(const std::string& target, const std::string& content, bool deleting,
                             const std::string& currentRulePath) {
  // The new file is written before the old rule is removed; if the write fails, the seat still has
  // its old rule. The removal accepts a file that is already gone.
  if (Error e = atomicWriteAudioSetting(target, content))
    return errorf("서버에는 저장했지만 이 PC의 파일을 저장하지 못했습니다: %w", e);
  if (deleting) {
    if (Error e = platform::removePath(currentRulePath); e && !e.is(ErrorKind::notExist)) {
      return errorf("서버에는 저장했지만 이 PC의 이전 규칙을 정리하지 못했습니다: %w", e);
    }
  }
  return Error();
}

// Builds one of three files: a rule for this seat or a group, the shared configuration, or a
// marker that sends this seat back to the shared configuration. Target and content are settled
// before anything is sent, and the local files are touched only by the commit.
StoreResult saveEditorDraftToStore(const StoreSaveRequest& req) {
  const Config& config = req.config;
  // A configuration that failed to load is refused before its contents could replace the store's.
  if (config.loadError) return StoreResult{"", config.loadError};
  const std::string ownPath = core::machineOverridePath();
  std::string target, content;
  bool shared = false;
  if (req.perSeat) {
    // Trimmed and lowered first, so " Seat " counts as "seat".
    const std::string scope = toLower(trimSpace(req.scope));
    if (scope != "current" && scope != "seat" && scope != "ip" && scope != "resolution") {
      return StoreResult{"", Error("지원하지 않는 자리 저장 범위입니다")};
    }
    Result<std::vector<std::string>> values = validateTargetValues(scope, req.values);
    if (!values.ok()) return StoreResult{"", values.error()};
    MachineOverride rule;
    rule.Version = 1;
    rule.Enabled = true;
    rule.MachineName = core::currentMachineName();
    rule.LocalIPs = localIPv4Addresses();
    rule.Profiles = config.Profiles;
    rule.Settings = config;
    if (scope == "current") {
      target = ownPath;
      // This seat's rule carries its switcher placement along. If that cannot be determined the
      // save stops, rather than writing a rule that loses it. Group rules get targets instead and
      // no placement.
      Result<std::optional<SwitcherPlacement>> kept = ownSeatPlacementFor(config);
      if (!kept.ok()) return StoreResult{"", kept.error()};
      rule.Placement = *kept;
    } else {
      rule.TargetMode = scope;
      rule.TargetValues = *values;
      target = machineGroupOverridePath(scope, *values);
    }
    Result<std::string> encoded = encodeMachineOverrideIndented(rule);
    if (!encoded.ok()) return StoreResult{"", encoded.error()};
    content = std::move(encoded).value();
  } else if (req.currentRulePath.empty() || req.fromOverview) {
    // Reached when no rule is in use or the save comes from the overview. A copy takes the
    // version, as the request is const.
    Config c = config;
    c.Version = 3;
    Result<std::string> encoded = encodeConfigIndented(c);
    if (!encoded.ok()) return StoreResult{"", encoded.error()};
    content = std::move(encoded).value();
    target = core::portableConfigPath();
    shared = true;
  } else {
    // The seat now follows a rule and is to go back to the shared configuration. The marker lands
    // in the seat's own file, with an empty profile map rather than none, and keeps the placement
    // if the present file can be read.
    MachineOverride marker;
    marker.Version = 1;
    marker.UseShared = true;
    marker.MachineName = core::currentMachineName();
    marker.LocalIPs = localIPv4Addresses();
    marker.Profiles = std::map<std::string, Profile>{};
    if (MachineOverrideRead own = readMachineOverride(ownPath); own.read) marker.Placement = own.rule.Placement;
    Result<std::string> encoded = encodeMachineOverrideIndented(marker);
    if (!encoded.ok()) return StoreResult{"", encoded.error()};
    content = std::move(encoded).value();
    target = ownPath;
  }

  std::string storeName = kSharedStoreName;
  if (!shared) {
    Result<std::string> rel = machineOverrideRelative(target);
    if (!rel.ok()) return StoreResult{"", rel.error()};
    storeName = *rel;
  }
  std::vector<std::string> deleted;
  // True when the seat's own rule is in use and the new rule goes to another file. A seat using
  // its own file that saves for scope "ip" sends the group file and deletes its own; with scope
  // "current" both paths are equal and nothing is deleted. Case is ignored, as Windows paths may
  // differ in it.
  const bool deleting = req.perSeat && equalFold(cleanPath(req.currentRulePath), cleanPath(ownPath)) &&
                        !equalFold(cleanPath(target), cleanPath(ownPath));
  if (deleting) {
    Result<std::string> rel = machineOverrideRelative(req.currentRulePath);
    if (!rel.ok()) return StoreResult{"", rel.error()};
    deleted.push_back(*rel);
  }
  const std::vector<EditorSettingFile> files = {submissionFile(storeName, content)};

  // Read before sending, because the commit may run much later, at a poll, and has to notice local
  // saves made in the meantime.
  std::vector<Baseline> baselines = {readBaseline(target)};
  if (deleting) baselines.push_back(readBaseline(req.currentRulePath));
  const std::string currentRule = req.currentRulePath;
  // Captures copies, not the request, which may be gone by the time a poll runs the commit.
  EditorCommit commit = [baselines, target, content, deleting, currentRule]() -> Error {
    for (const Baseline& b : baselines) {
      const Baseline now = readBaseline(b.path);
      // Unchanged means the same bytes, or missing both times. A file read as A and now B stops
      // the commit unless it is the target and B is already the new content. All files are checked
      // before the first is written, so a conflict in the second leaves the first untouched as
      // well.
      const bool same = (b.read && now.read && now.bytes == b.bytes) || (b.missing && now.missing);
      const bool alreadyNew = b.path == target && now.read && now.bytes == content;
      if (!same && !alreadyNew)
        return errorf("처음 요청은 서버에 저장됨 · 그 뒤에 이 PC에 저장한 내용을 보존했습니다: %s", baseName(b.path));
    }
    return commitStoreEditorDraft(target, content, deleting, currentRule);
  };

  StoreResult r = submitStoreChanges(files, deleted, std::move(commit));
  // Without a commit that ran, the line about the saved local file would be untrue.
  if (r.error || !r.committed) return r;
  r.text += " | 이 PC 파일 저장 완료 · 실제 장치 적용은 별도";
  return r;
}

StoreResult deleteRuleInStore(const std::string& path, const std::function<Error()>& removeLocal) {
  Result<std::string> rel = machineOverrideRelative(path);
  if (!rel.ok()) return StoreResult{"", rel.error()};
  // The store's current list decides between a deletion there and a local clean-up only. If it
  // cannot be fetched, the local rule stays.
  StoreDownload d = requestStoreSettings();
  if (d.error) return StoreResult{d.message, d.error};
  std::string text = "서버에 없는 설정 · 이 PC에서만 정리";
  bool known = false;
  for (const EditorSettingFile& f : d.files) {
    std::string name = f.path;
    // Store names may come with backslashes; turned round, they can match the relative name, which
    // is then compared without regard to case.
    for (char& c : name) {
      if (c == '\\') c = '/';
    }
    known = known || equalFold(name, *rel);
  }
  if (known) {
    Result<std::string> snapshot = platform::readWholeFile(path);
    EditorCommit commit = [path, snapshot, removeLocal]() -> Error {
      Result<std::string> now = platform::readWholeFile(path);
      // A rule that is already gone counts as deleted. One that exists is removed only if it was
      // readable before and has the same bytes now; otherwise the newer local rule is kept and
      // reported.
      if (!now.ok() && now.error().is(ErrorKind::notExist)) return Error();
      if (snapshot.ok() && now.ok() && *now == *snapshot) return removeLocal();
      return Error("서버 삭제 완료 · 그 뒤에 바꾼 이 PC의 규칙을 보존했습니다");
    };
    StoreResult r = submitStoreChanges({}, {*rel}, std::move(commit));
    // A confirmed deletion ran the checked removal under the store lock
    // already; running it again here would skip the check.
    if (r.error || r.committed) return r;
    text = r.text;
  }
  return StoreResult{text, removeLocal()};
}

std::string storePendingMessage(const Error& error) {
  // Looks through wrapped errors as well; an error without a pending save inside is shown in its
  // own words.
  const Error pending = error.find(ErrorKind::storePending);
  if (!pending) return error.text();
  return format("%s · 편집 내용 유지\r\n%s\r\n처음 요청 %s · 새 저장 중복 전송 없음",
                pendingLabel(pending.detail("status")), pending.detail("message"), pending.detail("requestId"));
}

void EditorStatusPollGate::reset(const Time& now) {
  started = now;
  attempts = 0;
  inflight = false;
  stopped = false;
}

// Lets a poll start and counts it. A tick during a running poll is refused without using up an
// attempt, and `inflight` stays set until onPollResult clears it. Whichever limit is reached
// first, attempts or time, sets `stopped`, which holds until the next reset.
bool EditorStatusPollGate::next(const Time& now) {
  if (stopped || inflight) return false;
  if (attempts >= kStoreStatusMaxPolls || millisBetween(started, now) >= kStoreStatusMaxMillis) {
    stopped = true;
    return false;
  }
  attempts++;
  inflight = true;
  return true;
}

// Keeps timerRunning_ in step with the effect the caller is asked to carry out.
void StoreFollowUp::killTimer(StoreEffects& fx) {
  fx.killTimer = true;
  timerRunning_ = false;
}

StoreEffects StoreFollowUp::startPolling(const Error& error, const Time& now) {
  StoreEffects fx;
  fx.handled = true;
  pendingText_ = storePendingMessage(error);
  fx.status = pendingText_ + "\r\n결과 자동 확인 중";
  // A reset would clear `inflight` and let a second poll start beside the running one, so only the
  // text is renewed.
  if (gate_.inflight) return fx;
  gate_.reset(now);
  fx.startTimer = true;
  timerRunning_ = true;
  fx.updateButtons = true;
  return fx;
}

StoreEffects StoreFollowUp::onTimer(const Time& now, const StoreWindowFacts& facts) {
  StoreEffects fx;
  fx.handled = true;
  // The save was settled elsewhere, so the timer ends without overwriting the status that was
  // shown for it.
  if (!storeSavePending().load()) {
    killTimer(fx);
    return fx;
  }
  // Comes before the gate, so a busy window does not use up attempts; the next tick tries again.
  if (facts.busy) return fx;
  if (gate_.next(now)) {
    fx.updateButtons = true;
    fx.startPoll = true;
  } else if (gate_.stopped) {
    killTimer(fx);
    fx.status = pendingText_ + "\r\n자동 확인 시간 종료 · 처음 요청과 편집 내용 유지";
  }
  return fx;
}

StoreEffects StoreFollowUp::onPollResult(std::optional<StoreResult> result, const StoreWindowFacts& facts) {
  StoreEffects fx;
  fx.handled = true;
  // Cleared even when no result came, or the gate would refuse later polls. With an empty result
  // the timer simply runs on.
  gate_.inflight = false;
  const bool sameDraft = facts.editGeneration == facts.storeSaveGeneration;
  if (result) {
    const Error& err = result->error;
    // Tested ahead of other errors: the server has the changes, so this must not read as a failed
    // save. The draft flags are cleared only if nothing was edited since.
    if (const Error warning = err.find(ErrorKind::storeServerSavedWarning)) {
      fx.clearDraftFlags = sameDraft;
      killTimer(fx);
      pendingText_ = result->text + "\r\n서버에는 저장했지만 이 PC에 반영하지 못했습니다: " + warning.cause().text();
      fx.status = pendingText_;
      fx.notifySwitcher = true;
    } else if (err) {
      pendingText_ = storePendingMessage(err);
      const Error pending = err.find(ErrorKind::storePending);
      const std::string status = pending.detail("status");
      if (err.is(ErrorKind::storeRejected)) {
        killTimer(fx);
        fx.status = pendingText_ + "\r\n자동 재전송 없음 · 원인을 확인한 뒤 다시 저장하세요";
      } else if (storeSavePending().load()) {
        // These cases need the user, so polling stops while the request stays open. "unknown",
        // "partial" and "pending" keep the timer, since a later answer may still settle them.
        if (!pending || status == "connection-required" || status == "failed" || status == "cancelled") {
          killTimer(fx);
          fx.status = pendingText_ + "\r\n자동 확인 보류 · 처음 요청 유지 · 다시 저장을 눌러도 결과만 조회";
        } else {
          fx.status = pendingText_ + "\r\n결과 자동 확인 중";
        }
      } else {
        // An error with no transaction left, for instance because another call settled it before
        // this poll took the lock.
        killTimer(fx);
        fx.status = pendingText_ + "\r\n처음 요청의 서버 결과 확인됨 · 그 뒤의 편집 내용 유지";
      }
    } else {
      killTimer(fx);
      pendingText_ = result->text + "\r\n처음 요청 결과 확인 완료 · 추가 편집 내용 유지 · 실제 장치 적용은 별도";
      fx.reloadConfig = true;
      // Controls are refilled if the draft is the saved one or holds no changes; otherwise that
      // would wipe out newer edits.
      fx.reloadControls = sameDraft || (!facts.draftChanged && !facts.volumeDraftChanged);
      fx.refreshOverview = facts.overviewOpen;
      // The local files changed: the switcher reads them again.
      fx.notifySwitcher = true;
      fx.status = pendingText_;
    }
  }
  fx.updateButtons = true;
  fx.repaint = true;
  return fx;
}

// An empty return lets the save go ahead; during a poll the press is answered with a status text
// alone.
std::optional<StoreEffects> StoreFollowUp::onSavePressed() const {
  if (!gate_.inflight) return std::nullopt;
  StoreEffects fx;
  fx.handled = true;
  fx.status = pendingText_ + "\r\n같은 요청 결과 자동 확인 중 · 중복 요청 없음";
  return fx;
}

StoreEffects StoreFollowUp::onSaveResult(const StoreResult& result, const StoreWindowFacts& facts, const Time& now) {
  StoreEffects fx;
  fx.handled = true;
  const Error& err = result.error;
  const bool sameDraft = facts.editGeneration == facts.storeSaveGeneration;
  if (const Error warning = err.find(ErrorKind::storeServerSavedWarning)) {
    fx.clearDraftFlags = sameDraft;
    // Also stops the gate, so a stray tick cannot begin another poll for a save that is over.
    gate_.stopped = true;
    killTimer(fx);
    fx.status = result.text + "\r\n서버에는 저장했지만 이 PC에 반영하지 못했습니다: " + warning.cause().text();
    fx.notifySwitcher = true;
  } else if (err && storeSavePending().load()) {
    StoreEffects polling = startPolling(err, now);
    fx.status = polling.status;
    // startTimer is false when a poll is already running, so the caller does not set up the timer
    // twice.
    fx.startTimer = polling.startTimer;
  } else if (err) {
    fx.status = "작업 확인 필요 · 편집 내용 유지: " + err.text();
  } else {
    gate_.stopped = true;
    killTimer(fx);
    // Edits made while the save ran leave both flags false, so the window keeps the newer draft.
    fx.reloadConfig = sameDraft;
    fx.reloadControls = sameDraft;
    fx.notifySwitcher = true;
    fx.status = result.text;
    fx.diagnostics.push_back("settings.apply_all completed");
  }
  if (err) fx.diagnostics.push_back(format("settings.apply_all failed error=%q", err.text()));
  fx.updateButtons = true;
  fx.repaint = true;
  return fx;
}

StoreEffects StoreFollowUp::onReloadResult(const StoreResult& result) {
  StoreEffects fx;
  fx.handled = true;
  if (result.error) {
    fx.status = "서버 설정 불러오기 미완료 · 편집 내용 유지 · 이 PC에 저장 가능: " + result.error.text();
    fx.diagnostics.push_back(format("settings.server_reload failed error=%q", result.error.text()));
  } else {
    // Unlike after a save, the controls are refilled without comparing generations: the installed
    // set replaces what the window shows.
    fx.reloadConfig = true;
    fx.reloadControls = true;
    fx.notifySwitcher = true;
    fx.status = result.text;
    fx.startDeviceRefresh = true;
    fx.diagnostics.push_back("settings.server_reload completed");
  }
  fx.updateButtons = true;
  fx.repaint = true;
  return fx;
}

StoreButtons StoreFollowUp::buttons(bool busy) const {
  StoreButtons b;
  // Saving stays possible with a request open, as the press then asks about that same request.
  // Reloading waits until it is settled, because a download is refused while a save is pending.
  b.saveEnabled = !busy && !gate_.inflight;
  b.reloadEnabled = !busy && !gate_.inflight && !storeSavePending().load();
  return b;
}

std::string storeHeaderText(bool engineAvailable, bool verified) {
  if (!engineAvailable) return "독립 실행 · 이 PC에 저장";
  return verified ? "매장 서버 연결 확인 · 이 PC에 저장 가능" : "매장 관리 프로그램 있음 · 서버 연결 미확인";
}

}  // namespace tonvari::store
