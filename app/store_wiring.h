#pragma once
// The settings window's store actions over the store: the seam's actions,
// the overview's store deletion, and the page behaviour that carries the
// store buttons (206 save, 207 reload), their results (0x8005 for a store
// save, 0x800A), the status poll (timer 44307, message 0x8054), the close
// question while a save is pending and the engine session's end with the
// window. Everything but the worker bodies runs on the window thread.

#include <memory>
#include <optional>
#include <string>

#include "settings_window/devices_page/devices_page_behaviour.h"
#include "settings_window/frame/settings_page.h"
#include "settings_window/rule_overview/rule_delete.h"
#include "settings_window/save_page/page2_behaviour.h"
#include "settings_window/shared/settings_seams.h"
#include "store/store_actions.h"
#include "support/bounded_queue.h"

namespace tonvari::app {

// The seam's store actions: each body blocks on the engine (a worker's).
class EngineStoreActions final : public settings_window::SettingsStoreActions {
 public:
  bool verified() const override;
  settings_window::OperationResult saveToStore(const settings_window::StoreSaveRequest& request) override;
  settings_window::OperationResult reloadFromStore() override;
  settings_window::OperationResult clearCurrentRule() override;
  void abortWaits() override;
};

// The overview's deletion through the store: the store's deletion, and once
// it confirms, the local removal that keeps this seat's placement.
class EngineRuleStore final : public settings_window::RuleStore {
 public:
  bool installed() const override { return true; }
  Outcome deleteStoreRule(const std::string& storeName, const std::string& localPath) override;
};

// The close question while a store save waits for its confirmation, asked
// before the draft question.
inline constexpr const char* kClosePendingQuestion =
    "매장 서버 저장 결과를 아직 확인하지 못했습니다.\r\n지금 닫으면 이 창에서 결과를 더 확인하지 않습니다. 닫을까요?";

// The store's part of the settings window. Add it before page 2's behaviour:
// a 0x8005 that belongs to a store save is taken here, the rest (a rule
// release) goes on to page 2.
class StoreBehaviour final : public settings_window::SettingsPageBehaviour, public settings_window::StoreLink {
 public:
  // The actions are shared with the workers that call them, so that a worker
  // still running when the window and the role are gone keeps them.
  // `overview`: the rule overview, whose rows show a pending save confirmed
  // while it is open (a deletion from it).
  StoreBehaviour(std::shared_ptr<settings_window::SettingsStoreActions> actions, settings_window::Page2Behaviour& page2,
                 settings_window::RuleOverviewState& overview = settings_window::noRuleOverview());
  // Page 0 (connectDevicesPage): the volume cards read back before a save
  // and re-checked with the buttons, a device search after a reload.
  void connectPage0(settings_window::DevicesPageLink& page0) { page0_ = &page0; }

  // The status poll of a pending result and the buttons' rules in `ctl`.
  void startPolling(settings_window::SettingsController& ctl, const Error& error);
  void stopPolling(settings_window::SettingsController& ctl);
  void updateButtons(settings_window::SettingsController& ctl);
  bool pollInFlight() const { return follow_.gate().inflight; }
  // The same as page 0, page 2 and the overview reach them, in the window
  // this behaviour was created with (nothing before it is); a pending
  // result's text is the store's message for it.
  bool storePollInFlight() const override { return pollInFlight(); }
  void updateStoreSaveButtons() override;
  void stopStorePolling() override;
  bool startStorePolling(const Error& pending) override;
  std::string storePendingText(const Error& pending) const override;
  const std::string& pendingText() const { return follow_.pendingText(); }

  Error onCreate(settings_window::SettingsController& ctl) override;
  bool onCommand(settings_window::SettingsController& ctl, int id, int code) override;
  bool onMessage(settings_window::SettingsController& ctl, uint32_t message, uint64_t wParam) override;
  bool onTimer(settings_window::SettingsController& ctl, uintptr_t id) override;
  void onBusyEnded(settings_window::SettingsController& ctl) override;
  bool confirmClose(settings_window::SettingsController& ctl) override;
  void onDestroy(settings_window::SettingsController& ctl) override;

  const store::StoreFollowUp& followUp() const { return follow_; }

 private:
  // The worker hand-over: shared, so a worker that outlives the window
  // still has its slot.
  struct Slots {
    BoundedQueue<settings_window::OperationResult> save{1};
    BoundedQueue<settings_window::OperationResult> reload{1};
    BoundedQueue<store::StoreResult> poll{1};
  };

  void onSave(settings_window::SettingsController& ctl);
  void onReload(settings_window::SettingsController& ctl);
  void onSaveResult(settings_window::SettingsController& ctl);
  void onReloadResult(settings_window::SettingsController& ctl);
  void startPoll(settings_window::SettingsController& ctl);
  store::StoreWindowFacts facts() const;
  void apply(settings_window::SettingsController& ctl, const store::StoreEffects& fx);

  std::shared_ptr<settings_window::SettingsStoreActions> actions_;
  settings_window::Page2Behaviour& page2_;
  settings_window::RuleOverviewState& overview_;
  settings_window::DevicesPageLink* page0_ = &settings_window::noDevicesPage();
  settings_window::SettingsController* ctl_ = nullptr;
  std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
  store::StoreFollowUp follow_;
  bool saving_ = false;
  bool reloading_ = false;
};

// Page 0 in the store's part of the window: the page keeps to the store
// buttons' rules (a running status poll, a pending save); the store reads the
// volume cards back before a save, re-checks their enabling with its buttons
// and searches the devices again after a reload.
void connectDevicesPage(settings_window::DevicesPageBehaviour& page0, StoreBehaviour& store);

}  // namespace tonvari::app
