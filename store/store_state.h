#pragma once
// The process-wide state of the store operations: the store lock, the engine
// session, the pending save transaction and the two flags the settings
// window reads without the lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "store/engine_protocol.h"
#include "support/error.h"
#include "support/time.h"

namespace tonvari::store {

class EditorEngineSession;

// One answer seen for a pending save: its status, the shown detail (at most
// 1024 characters, no zero bytes) and when it came.
struct EditorSaveObservation {
  std::string status;
  std::string text;
  Time observed;
};

// The local change to make once the store confirms a save.
using EditorCommit = std::function<Error()>;

// The open save: its request id (32 lower-case hexadecimal digits), what it
// sent, the bound local commit and the first answers seen for it.
struct EditorSaveTransaction {
  std::string id;
  std::array<uint8_t, 32> fingerprint{};
  std::vector<EditorSettingFile> files;
  std::vector<std::string> deleted;
  EditorCommit commit;
  std::optional<EditorSaveObservation> firstObservation;
  std::optional<EditorSaveObservation> firstFailure;
};

// The store lock: one store operation at a time. Save, poll and reload take
// it only when it is free (tryLock) and otherwise refuse; binding a commit
// and closing the session wait for it.
std::mutex& storeLock();

// Under the store lock.
std::shared_ptr<EditorEngineSession>& engineSession();
std::optional<EditorSaveTransaction>& pendingSave();
// Sets or clears the current session (under the store lock).
void setEngineSession(std::shared_ptr<EditorEngineSession> session);
// The session abortEngineWaits reaches while it is not yet the current one
// (the start-up handshake); setEngineSession sets it too.
void setAbortTarget(std::shared_ptr<EditorEngineSession> session);
// Clears storeVerified, closes the current session if there is one and
// forgets it (under the store lock).
void discardEditorEngine();

// Set when the engine answers a reload with "loaded" or confirms a save.
std::atomic<bool>& storeVerified();
// True exactly while a save transaction is open.
std::atomic<bool>& storeSavePending();

// Ends, from any thread and without the store lock, a wait of the store
// operation that is running (a login, a reload, a slow reply): it fails at
// once and discards its session.
void abortEngineWaits();
// What the settings window runs on every way out: ends a running wait, takes
// the store lock (waiting for the operation to leave) and closes the session.
void closeEngineSession();

// The time limits of a new save and of a status poll (milliseconds); the
// store driver of the tests scales them.
struct StoreTimeLimits {
  int64_t submitMillis = 120000;
  int64_t pollMillis = 8000;
};
StoreTimeLimits& timeLimits();

// Tests: forgets the session (closing it), the pending save and both flags.
void resetStoreStateForTesting();

}  // namespace tonvari::store
