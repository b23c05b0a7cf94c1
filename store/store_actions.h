#pragma once
// The settings window's store actions as window-free operations and state:
// the save for this seat, the store save and its local commit, the store
// side of deleting a rule, and the follow-up of a save that stays pending
// (status texts, the poll gate, timer 44307, the buttons). The settings
// window's controller calls these and carries out the effects they return.
//
// Threads: saveEditorDraftToStore, deleteRuleInStore, pollPendingEditorSave
// (save_transaction.h) and reloadStoreSettings (install.h) block on the
// engine and run on workers; everything taking a StoreFollowUp runs on the
// window thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "store/save_transaction.h"
#include "support/error.h"
#include "support/time.h"

namespace tonvari::store {

inline constexpr unsigned kStoreStatusTimer = 44307;
inline constexpr unsigned kStoreStatusIntervalMillis = 3000;
inline constexpr unsigned kStoreStatusMessage = 0x8054;  // WM_APP+0x54
inline constexpr int kStoreStatusMaxPolls = 8;
inline constexpr int64_t kStoreStatusMaxMillis = 45000;

// The local save for this seat (button 205): the draft as this seat's rule.
StoreResult currentSeatSave(const Config& config);

// What a store save (button 206) sends, from the window's draft.
struct StoreSaveRequest {
  bool perSeat = false;             // the per-seat checkbox (314)
  std::string scope;                // "current", "seat", "ip", "resolution"
  std::vector<std::string> values;  // the target list
  bool fromOverview = false;        // ruleFromOverview
  std::string currentRulePath;      // the rule that applies to this PC, or empty
  Config config;                    // the assembled draft
};
// The store save, on a worker. The local files change only once the store
// confirms, under the store lock, and never over a change someone made to
// them meanwhile.
StoreResult saveEditorDraftToStore(const StoreSaveRequest& request);

// Writes the confirmed content to `target` and, when `deleting`, removes
// `currentRulePath` (already gone is fine).
Error commitStoreEditorDraft(const std::string& target, const std::string& content, bool deleting,
                             const std::string& currentRulePath);

// The store side of deleting the rule file at `path` from the rule overview,
// on a worker: when the store knows the file, its deletion is saved there and
// `removeLocal` (which keeps this seat's placement) runs once the store
// confirms; otherwise `removeLocal` runs at once. The pending error keeps the
// local file until a later confirmation.
StoreResult deleteRuleInStore(const std::string& path, const std::function<Error()>& removeLocal);

// The status text of a store error: a pending error's label, message and id.
std::string storePendingMessage(const Error& error);

// At most 8 polls within 45 seconds, one at a time.
struct EditorStatusPollGate {
  Time started;
  int attempts = 0;
  bool inflight = false;
  bool stopped = true;

  void reset(const Time& now);
  bool next(const Time& now);
};

// The window's facts the follow-up reads.
struct StoreWindowFacts {
  bool busy = false;
  uint64_t editGeneration = 0;
  uint64_t storeSaveGeneration = 0;
  bool draftChanged = false;
  bool volumeDraftChanged = false;
  bool overviewOpen = false;
};

// What the window does after a follow-up step, in this order.
struct StoreEffects {
  bool handled = false;
  bool killTimer = false;
  bool startTimer = false;       // timer 44307 every 3000 ms
  bool startPoll = false;        // a worker: pollPendingEditorSave, its result into the slot, post 0x8054
  bool reloadConfig = false;     // currentConfig = loadConfig, locationText = configLocationText
  bool reloadControls = false;   // refresh the controls from currentConfig, then clear both draft flags
  bool clearDraftFlags = false;  // clear both draft flags without a reload
  bool notifySwitcher = false;   // the committed configuration changed
  bool refreshOverview = false;
  bool startDeviceRefresh = false;
  std::optional<std::string> status;     // the status text to show
  std::vector<std::string> diagnostics;  // diagnostic lines to write
  bool updateButtons = false;
  bool repaint = false;
};

struct StoreButtons {
  std::string saveCaption = "매장 서버 저장";
  bool saveEnabled = false;
  bool reloadEnabled = false;
};

// The follow-up of one settings window.
class StoreFollowUp {
 public:
  // A store save or deletion came back with an error while a save is pending.
  StoreEffects startPolling(const Error& error, const Time& now);
  // Timer 44307.
  StoreEffects onTimer(const Time& now, const StoreWindowFacts& facts);
  // Message 0x8054 with the poll's result (nullopt: the slot was empty).
  StoreEffects onPollResult(std::optional<StoreResult> result, const StoreWindowFacts& facts);

  // Button 206 pressed: nullopt to go on with the save, or the effects that
  // end it (a poll is in flight).
  std::optional<StoreEffects> onSavePressed() const;
  // Message 0x8005: a store save's (or a rule clear's) result.
  StoreEffects onSaveResult(const StoreResult& result, const StoreWindowFacts& facts, const Time& now);
  // Message 0x800A: a store reload's result.
  StoreEffects onReloadResult(const StoreResult& result);

  // Buttons 206 and 207.
  StoreButtons buttons(bool busy) const;
  // The window's destruction.
  void stop() { gate_.stopped = true; }

  const std::string& pendingText() const { return pendingText_; }
  const EditorStatusPollGate& gate() const { return gate_; }
  bool timerRunning() const { return timerRunning_; }

 private:
  void killTimer(StoreEffects& fx);
  EditorStatusPollGate gate_;
  std::string pendingText_;
  bool timerRunning_ = false;
};

// The header's engine line: without the engine "독립 실행 · 로컬 저장", else
// by storeVerified.
std::string storeHeaderText(bool engineAvailable, bool verified);

}  // namespace tonvari::store
