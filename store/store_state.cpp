#include "store/store_state.h"

#include "store/engine_session.h"

namespace tonvari::store {
namespace {

struct StoreGlobals {
  std::mutex lock;
  std::shared_ptr<EditorEngineSession> session;
  std::optional<EditorSaveTransaction> pending;
  std::atomic<bool> verified{false};
  std::atomic<bool> savePending{false};
  // The session abortEngineWaits reaches, guarded by its own short lock.
  std::mutex abortLock;
  std::shared_ptr<EditorEngineSession> abortTarget;
  StoreTimeLimits limits;
};

StoreGlobals& globals() {
  static StoreGlobals* g = new StoreGlobals;  // never destroyed: workers may outlive main
  return *g;
}

}  // namespace

std::mutex& storeLock() { return globals().lock; }
std::shared_ptr<EditorEngineSession>& engineSession() { return globals().session; }
std::optional<EditorSaveTransaction>& pendingSave() { return globals().pending; }
std::atomic<bool>& storeVerified() { return globals().verified; }
std::atomic<bool>& storeSavePending() { return globals().savePending; }
StoreTimeLimits& timeLimits() { return globals().limits; }

void setAbortTarget(std::shared_ptr<EditorEngineSession> session) {
  std::lock_guard<std::mutex> g(globals().abortLock);
  globals().abortTarget = std::move(session);
}

void setEngineSession(std::shared_ptr<EditorEngineSession> session) {
  setAbortTarget(session);
  globals().session = std::move(session);
}

void discardEditorEngine() {
  storeVerified().store(false);
  std::shared_ptr<EditorEngineSession> s = std::move(globals().session);
  setEngineSession(nullptr);
  if (s) s->close();
}

void abortEngineWaits() {
  std::shared_ptr<EditorEngineSession> s;
  {
    std::lock_guard<std::mutex> g(globals().abortLock);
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
  closeEngineSession();
  std::lock_guard<std::mutex> g(storeLock());
  globals().pending.reset();
  storeSavePending().store(false);
  storeVerified().store(false);
  globals().limits = StoreTimeLimits{};
}

}  // namespace tonvari::store
