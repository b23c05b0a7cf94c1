/*
 * Sends one set of file changes through the engine and keeps it open until a reply settles it.
 * Saves and polls share one path: take the store lock, create or reuse the pending transaction,
 * exchange one request line, and sort the reply into rejected, unresolved or confirmed. The
 * transaction, the engine session and the verified flag are shared by the whole store code, and
 * storeSavePending() mirrors whether a transaction is open. An unresolved reply leaves the
 * transaction in place with its id and first observations; a confirmation closes it and then runs
 * the local commit.
 */
#include "store/save_transaction.h"

#include <mutex>

#include "core/diagnostic_log.h"
#include "core/records.h"
#include "platform/system.h"
#include "store/engine_session.h"
#include "support/format.h"
#include "support/json.h"
#include "support/utf.h"

namespace tonvari::store {
namespace {

void record(std::string_view name, json::Value fields) {
  core::audioDiagnosticRecord(name, 0, platform::now(), fields);
}

// A status outside the list gets the neutral last label, so an unfamiliar word from the engine
// does not reach the user raw.
std::string statusLabel(const std::string& status) {
  if (status == "failed") return "실패 응답";
  if (status == "cancelled") return "취소 응답";
  if (status == "unknown") return "확인 대기";
  if (status == "partial") return "일부 완료";
  if (status == "pending") return "처리 중";
  return "미확정 응답";
}

// Uses a fixed offset, so the text is the same whatever time zone the PC is set to. A four-digit
// year gives 26 characters, well within the buffer.
std::string koreaSeconds(const Time& t) {
  const CivilTime c = civilAt(t, kKoreaOffsetSeconds);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d +09:00", c.year, c.month, c.day, c.hour, c.minute,
                c.second);
  return buf;
}

// Keeps the first observation and the first failure, each set once, and returns the text to show.
// The first failure outranks the first observation as the reference. For example "unknown" A
// returns A, then "failed" B returns B, and a later "unknown" C returns B with its time and C as
// the latest result, so the cause is not buried under follow-up trouble.
std::string rememberEditorSaveIssue(EditorSaveTransaction& tx, const std::string& status, const std::string& text) {
  const std::string x = boundedEditorSaveDetail(text);
  EditorSaveObservation seen{status, x, platform::now()};
  if (!tx.firstObservation) tx.firstObservation = seen;
  if (!tx.firstFailure && (status == "failed" || status == "cancelled")) tx.firstFailure = seen;
  const EditorSaveObservation& ref = tx.firstFailure ? *tx.firstFailure : *tx.firstObservation;
  if (ref.status == status && ref.text == x) return x;
  return format("처음 확인한 응답/오류 (%s, %s): %s\r\n최근 확인 결과: %s", koreaSeconds(ref.observed),
                statusLabel(ref.status), ref.text, x);
}

struct ServerCounts {
  int64_t confirmed = 0, total = 0;
};

// Under the store lock, with a pending transaction.
StoreResult unresolvedEditorSaveState(const std::string& text, const std::string& status,
                                      std::optional<ServerCounts> counts = std::nullopt) {
  // An unresolved outcome withdraws the verified state but leaves the transaction open. The issue
  // has to be remembered before the record is built, because that call fills firstObservation,
  // which is read without a check below. The result's text is the latest detail alone; its error
  // carries the combined message.
  storeVerified().store(false);
  EditorSaveTransaction& tx = *pendingSave();
  const std::string message = rememberEditorSaveIssue(tx, status, text);
  json::Value f = json::Value::object();
  f.set("status", status);
  f.set("request_id", tx.id);
  f.set("first_observed_status", tx.firstObservation->status);
  f.set("first_observed_at", rfc3339Nano(tx.firstObservation->observed));
  f.set("first_problem_code", editorSaveProblemCode(tx.firstObservation->text));
  if (counts) {
    f.set("confirmed_servers", counts->confirmed);
    f.set("server_count", counts->total);
  }
  record("store.pending", std::move(f));
  return StoreResult{text, editorSavePendingError(tx.id, status, message)};
}

// Clears the transaction and its mirror flag together. References into the transaction are dead
// afterwards, so callers first copy or move out what they still need.
void closeTransaction() {
  pendingSave().reset();
  storeSavePending().store(false);
}

}  // namespace

Error editorSavePendingError(const std::string& id, const std::string& status, const std::string& message) {
  // The details repeat the parts of the text separately, so that the follow-up code can choose by
  // status and word its own message.
  return Error(format("%s · 처음 요청 %s 미확정 · 편집 내용 유지", message, id), ErrorKind::storePending)
      .withDetails({{"requestId", id}, {"status", status}, {"message", message}});
}

Error editorSaveRejectedError(const std::string& id, const std::string& status, const std::string& message) {
  return Error(
             "서버 미접수 확인 · 설정 저장 안 됨 · 편집 내용 유지 · 원인을 확인한 뒤 저장 버튼으로 다시 요청할 수 있습니다: " +
                 message,
             ErrorKind::storeRejected)
      .withDetails({{"requestId", id}, {"status", status}, {"message", message}});
}

Error editorServerSavedWarning(const Error& cause) {
  return Error("서버에는 저장했지만 이 PC에 반영하지 못했습니다: " + cause.text(), cause,
               ErrorKind::storeServerSavedWarning);
}

Result<std::string> newEditorRequestId() {
  uint8_t bytes[16];
  if (Error e = platform::randomBytes(bytes, sizeof bytes)) return errorf("저장 요청 번호를 만들지 못했습니다: %w", e);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  // High half first: the byte 0xA7 becomes "a7". Leading zeros stay, so the id has a fixed length.
  for (const uint8_t b : bytes) {
    id.push_back(kHex[b >> 4]);
    id.push_back(kHex[b & 15]);
  }
  return id;
}

std::string boundedEditorSaveDetail(const std::string& text) { return boundedEngineText(text); }

// Matches fragments of the message wording; a reworded message falls through to the last code.
std::string editorSaveProblemCode(const std::string& text) {
  if (text.find("콘솔과 대표 서버의 목록이 다릅니다") != std::string::npos) return "server_roster_mismatch";
  if (text.find("편집 중 서버 설정이 변경") != std::string::npos) return "edit_baseline_conflict";
  return "unclassified";
}

StoreResult submitStoreChanges(const std::vector<EditorSettingFile>& files, const std::vector<std::string>& deleted,
                               EditorCommit commit) {
  return submitEditorChangesWithTimeout(files, deleted, timeLimits().submitMillis, "", std::move(commit));
}

StoreResult submitEditorChangesWithTimeout(const std::vector<EditorSettingFile>& files,
                                           const std::vector<std::string>& deleted, int64_t limitMillis,
                                           const std::string& resumeId, EditorCommit commit) {
  // A second caller is turned away at once instead of queueing. The lock is held through the
  // exchange and the commit, so a commit must not call back into functions that take the store
  // lock.
  std::unique_lock<std::mutex> lock(storeLock(), std::try_to_lock);
  if (!lock.owns_lock()) return StoreResult{"", Error("서버 작업 진행 중 · 중복 저장 요청 없음")};
  std::optional<EditorSaveTransaction>& pending = pendingSave();
  // A poll reads the id under an earlier hold of the lock. If the transaction was settled or
  // replaced in between, going on would turn the poll into a new save.
  if (!resumeId.empty() && (!pending || pending->id != resumeId)) {
    return StoreResult{"", Error("처음 요청 상태 변경 · 자동 새 저장 없음")};
  }
  const std::array<uint8_t, 32> fingerprint = changeFingerprint(files, deleted);
  // Taken before a transaction may be created below; it decides between sending the changes and
  // merely asking about them.
  const bool wasPending = pending.has_value();

  // A poll does not start an engine, it only reports the lost connection. A save may start one,
  // and does so before opening a transaction, so a failed start leaves nothing pending.
  if (!engineSession()) {
    if (!resumeId.empty()) {
      return StoreResult{"", editorSavePendingError(resumeId, "connection-required",
                                                    "연결 종료 · 처음 요청 보존 · 자동으로 다시 로그인하지 않음")};
    }
    Result<std::shared_ptr<EditorEngineSession>> started = beginEditorEngine();
    if (!started.ok()) return StoreResult{"", started.error()};
    setEngineSession(std::move(started).value());
  }

  if (!pending) {
    Result<std::string> id = newEditorRequestId();
    if (!id.ok()) return StoreResult{"", id.error()};
    pending = EditorSaveTransaction{*id, fingerprint, files, deleted, nullptr, std::nullopt, std::nullopt};
    storeSavePending().store(true);
  }
  // The commit waits with the transaction of exactly these changes for a
  // later confirmation, whatever this call ends with.
  if (commit && !pending->commit && pending->fingerprint == fingerprint) {
    pending->commit = commit;
    // Past this point `commit` is still set only if the transaction already had one or belongs to
    // other changes.
    commit = nullptr;
  }

  std::shared_ptr<EditorEngineSession> session = engineSession();
  std::optional<std::string> line;
  // A read left over from an earlier call that timed out may still bring the reply. No second line
  // is sent then; this call goes on waiting for that one.
  if (!session->readInProgress()) {
    line = wasPending ? applyStatusRequestLine(pending->id) : applyRequestLine(pending->id, files, deleted);
  }
  EditorEngineSession::ExchangeResult ex = session->exchange(std::move(line), limitMillis);
  // True only when this very call sent the changes for the first time; a later "not accepted"
  // answer is weaker evidence.
  const bool fresh = ex.sent && !wasPending;
  if (ex.writeError) {
    // A failed write does not tell how much the engine received, so the session is dropped but the
    // request stays open under its id.
    discardEditorEngine();
    return unresolvedEditorSaveState("매장 관리 프로그램 전송 결과 미확인: " + ex.writeError.text(), "unknown");
  }
  if (!ex.reply.ok()) {
    // A timeout keeps the session, so the next call can pick up the late reply. Other read errors
    // end it.
    if (!(ex.reply.error() == editorReadTimeout())) discardEditorEngine();
    return unresolvedEditorSaveState("매장 관리 프로그램 응답 미확인: " + ex.reply.error().text(), "unknown");
  }
  const EditorEngineReply& reply = *ex.reply;
  std::string detail = editorReplyDetail(reply);

  // Checked before the status, so that a "saved" meant for another request cannot close this one.
  if (reply.requestId != pending->id) {
    json::Value f = json::Value::object();
    f.set("request_id", pending->id);
    f.set("response_request_id", core::audioShort(reply.requestId));
    f.set("status", reply.status);
    record("store.reply_id_mismatch", std::move(f));
    // One line of the line protocol was read and answers something else (or
    // nothing): it confirms nothing, and the session stays, so that the
    // follow-up asks about the same id again on it.
    return unresolvedEditorSaveState("저장 응답 요청 번호 불일치 · " + detail, "unknown");
  }

  // The one way a failure closes the transaction: a first send, a failed or cancelled status, and
  // an explicit statement that nothing was accepted. Other failures leave it open, since the store
  // may have taken the changes.
  if (fresh && (reply.status == "failed" || reply.status == "cancelled") && reply.acceptance == "not-accepted") {
    const std::string message = rememberEditorSaveIssue(*pending, reply.status, detail);
    json::Value f = json::Value::object();
    f.set("request_id", pending->id);
    f.set("status", reply.status);
    f.set("acceptance", reply.acceptance);
    record("store.rejected", std::move(f));
    // Copied because closing the transaction destroys the original, and the error still has to
    // name the request.
    const std::string id = pending->id;
    closeTransaction();
    storeVerified().store(false);
    return StoreResult{detail, editorSaveRejectedError(id, reply.status, message)};
  }

  if (reply.status == "unknown") {
    json::Value f = json::Value::object();
    f.set("request_id", pending->id);
    f.set("response_request_id", core::audioShort(reply.requestId));
    f.set("status", reply.status);
    record("store.original_result_unconfirmed", std::move(f));
    detail =
        "응답 요청 번호는 일치하지만 처음 요청의 저장 결과는 미확인입니다. 대표 서버의 최신 상태만 조회하는 매장 관리 프로그램에서는 이전 요청 "
        "결과가 없을 수 있으며, 실제 미접수 여부는 이 응답만으로 판단할 수 없습니다.\r\n" +
        detail;
  }

  ServerCounts counts;
  counts.total = static_cast<int64_t>(reply.servers.size());
  for (const EditorServerResult& s : reply.servers) counts.confirmed += s.success ? 1 : 0;
  if (reply.status == "saved") {
    // An empty list has to be caught first: 0 confirmed of 0 would pass the comparison below. With
    // three servers and two successes, "saved" is downgraded to "unknown" and recorded as 2 of 3.
    if (reply.servers.empty()) return unresolvedEditorSaveState("서버별 저장 확인 없음 · " + detail, "unknown");
    if (counts.confirmed != counts.total) return unresolvedEditorSaveState(detail, "unknown", counts);
  } else if (reply.status == "failed" || reply.status == "cancelled") {
    return unresolvedEditorSaveState(detail, reply.status);
  } else if (reply.status != "nochange") {
    return unresolvedEditorSaveState(detail, reply.status, counts);
  }
  // Saved on every server, or nothing to change: confirmed.

  EditorSaveTransaction tx = std::move(*pending);
  closeTransaction();
  storeVerified().store(true);
  json::Value f = json::Value::object();
  f.set("status", reply.status);
  f.set("request_id", tx.id);
  f.set("server_count", counts.total);
  record("store.confirmed", std::move(f));

  // The confirmed change becomes local now, under the store lock, before
  // anyone reports the save as done.
  EditorCommit toRun = tx.commit ? tx.commit : (tx.fingerprint == fingerprint ? commit : nullptr);
  if (tx.fingerprint == fingerprint) {
    // Success without a commit leaves `committed` false, which tells the caller that no local work
    // was done here.
    if (!toRun) return StoreResult{detail, Error()};
    if (Error e = toRun()) return StoreResult{detail, editorServerSavedWarning(e)};
    return StoreResult{detail, Error(), true};
  }
  // An older request was confirmed while newer changes were being saved.
  if (toRun) {
    if (Error e = toRun())
      return StoreResult{detail, errorf("처음 요청은 서버에 저장했지만 이 PC에 반영하지 못했습니다: %w", e)};
  }
  return StoreResult{
      detail,
      Error("처음 요청의 저장 결과 확인 완료 · 그 뒤에 바꾼 편집 내용은 저장하지 않았습니다. 편집 내용을 확인한 "
            "뒤 다시 저장하세요")};
}

void bindPendingEditorCommit(const std::vector<EditorSettingFile>& files, const std::vector<std::string>& deleted,
                             EditorCommit commit) {
  const std::array<uint8_t, 32> fingerprint = changeFingerprint(files, deleted);
  std::lock_guard<std::mutex> lock(storeLock());
  std::optional<EditorSaveTransaction>& pending = pendingSave();
  // Does nothing once the transaction has closed or holds other changes, and does not replace a
  // commit already bound.
  if (pending && pending->fingerprint == fingerprint && !pending->commit) pending->commit = std::move(commit);
}

StoreResult pollPendingEditorSave() {
  std::vector<EditorSettingFile> files;
  std::vector<std::string> deleted;
  std::string id;
  {
    std::unique_lock<std::mutex> lock(storeLock(), std::try_to_lock);
    if (!lock.owns_lock()) return StoreResult{"", Error("서버 작업 진행 중 · 중복 조회 없음")};
    const std::optional<EditorSaveTransaction>& pending = pendingSave();
    if (!pending) return StoreResult{"", Error("확인할 처음 요청 없음 · 편집 내용 유지")};
    if (!engineSession()) {
      return StoreResult{
          "", editorSavePendingError(pending->id, "connection-required",
                                     "연결 종료 · 매장 서버 저장 버튼으로 다시 로그인한 뒤 같은 요청의 결과를 "
                                     "확인하세요")};
    }
    // Copied so that the lock can be released before the shared path takes it again. The copies
    // give the same fingerprint as the transaction, so a confirmation counts as one of exactly
    // these changes.
    files = pending->files;
    deleted = pending->deleted;
    id = pending->id;
  }
  return submitEditorChangesWithTimeout(files, deleted, timeLimits().pollMillis, id);
}

}  // namespace tonvari::store
