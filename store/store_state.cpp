/*
 * Holds the store's process-wide state in one object and orders the ways a session is installed,
 * interrupted and closed. The session is kept twice: once under the store lock for operations, and
 * once under a short lock of its own, so that a wait can be interrupted while an operation holds
 * the store lock.
 */
#include "store/store_state.h"

#include "store/engine_session.h"

namespace tonvari::store {
namespace {

struct storeGlobals {
  std::mutex lock;
  std::shared_ptr<editorEngineSession> session;
  std::optional<editorSaveTransaction> pending;
  std::atomic<bool> verified{false};
  std::atomic<bool> savePending{false};
  // The session abortEngineWaits reaches, guarded by its own short lock.
  std::mutex abortLock;
  std::shared_ptr<editorEngineSession> abortTarget;
  storeTimeLimits limits;
};

storeGlobals& globals() {
  static storeGlobals* g = new storeGlobals;  // never destroyed: workers may outlive main
  return *g;
}

}  // namespace

std::mutex& storeLock() { return globals().lock; }
std::shared_ptr<editorEngineSession>& engineSession() { return globals().session; }
std::optional<editorSaveTransaction>& pendingSave() { return globals().pending; }
std::atomic<bool>& storeVerified() { return globals().verified; }
std::atomic<bool>& storeSavePending() { return globals().savePending; }
storeTimeLimits& timeLimits() { return globals().limits; }

void setAbortTarget(std::shared_ptr<editorEngineSession> session) {
  std::lock_guard<std::mutex> g(globals().abortLock);
  globals().abortTarget = std::move(session);
}

void setEngineSession(std::shared_ptr<editorEngineSession> session) {
  setAbortTarget(session);
  globals().session = std::move(session);
}

void discardEditorEngine() {
  storeVerified().store(false);
  // The session is moved out first, so both references are already empty when close runs and a
  // later abort cannot pick up the closed session.
  std::shared_ptr<editorEngineSession> s = std::move(globals().session);
  setEngineSession(nullptr);
  if (s) s->close();
}

void abortEngineWaits() {
  std::shared_ptr<editorEngineSession> s;
  {
    std::lock_guard<std::mutex> g(globals().abortLock);
    // The copied pointer keeps the session alive if another thread discards it meanwhile, and
    // interrupt runs without holding the lock.
    s = globals().abortTarget;
  }
  if (s) s->interrupt();
}

void closeEngineSession() {
  // The abort must come first: a running operation may hold the store lock while it waits for the
  // engine, and locking first would sit out that whole wait.
  abortEngineWaits();
  std::lock_guard<std::mutex> g(storeLock());
  discardEditorEngine();
}

void resetStoreStateForTesting() {
  // This takes and releases the store lock itself. The mutex is not recursive, so the call has to
  // precede the guard below.
  closeEngineSession();
  std::lock_guard<std::mutex> g(storeLock());
  globals().pending.reset();
  storeSavePending().store(false);
  storeVerified().store(false);
  globals().limits = storeTimeLimits{};
}

}  // namespace tonvari::store
