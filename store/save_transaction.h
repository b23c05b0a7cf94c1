#pragma once
// Store saves: one set of file changes sent through the engine with a request
// id that survives retries. At most one save is open at a time; while it is
// open every further attempt only asks the engine about that id, and the
// local files change only once the store has confirmed.

#include <string>
#include <vector>

#include "store/engine_protocol.h"
#include "store/store_state.h"
#include "support/error.h"

namespace tonvari::store {

// A text to show and an error (empty on success), as every store operation returns.
struct StoreResult {
  std::string text;
  Error error;
  // A local commit ran (and succeeded) while the store lock was held, right
  // after the store confirmed.
  bool committed = false;
};

// "%s · 원 요청 %s 미확정 · 초안 유지" with the message and the id; kind
// storePending; details "requestId", "status", "message".
Error editorSavePendingError(const std::string& id, const std::string& status, const std::string& message);
// The store refused the save; kind storeRejected; the same details.
Error editorSaveRejectedError(const std::string& id, const std::string& status, const std::string& message);
// Saved on the server, but the local follow-up failed; kind
// storeServerSavedWarning, wrapping `cause`.
Error editorServerSavedWarning(const Error& cause);

// 16 bytes of the system's cryptographic random source as 32 lower-case
// hexadecimal digits.
Result<std::string> newEditorRequestId();

// A new save with the time limit of a save (120 s). `commit`, when given,
// runs under the store lock as soon as the store confirms exactly these
// changes (now or at a later poll); until then it is bound to the pending
// transaction.
StoreResult submitStoreChanges(const std::vector<EditorSettingFile>& files, const std::vector<std::string>& deleted,
                               EditorCommit commit = nullptr);

// The common core of saves and polls; `resumeId` is empty for a new save and
// the pending id for a poll.
StoreResult submitEditorChangesWithTimeout(const std::vector<EditorSettingFile>& files,
                                           const std::vector<std::string>& deleted, int64_t limitMillis,
                                           const std::string& resumeId, EditorCommit commit = nullptr);

// Attaches `commit` to the pending transaction when it is the transaction of
// exactly these changes and has none yet (waits for the store lock).
void bindPendingEditorCommit(const std::vector<EditorSettingFile>& files, const std::vector<std::string>& deleted,
                             EditorCommit commit);

// Asks again about the pending transaction (time limit of a poll, 8 s); a
// confirmation runs its bound commit under the store lock. A commit that
// fails gives an editorServerSavedWarning.
StoreResult pollPendingEditorSave();

// Zero bytes removed; beyond 1024 characters cut, with "…".
std::string boundedEditorSaveDetail(const std::string& text);
// "server_roster_mismatch", "edit_baseline_conflict" or "unclassified".
std::string editorSaveProblemCode(const std::string& text);

}  // namespace tonvari::store
