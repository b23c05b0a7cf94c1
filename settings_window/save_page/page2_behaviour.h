#pragma once
// Page 2 as one of the settings window's page behaviours: it hands the
// frame's moments (creation, the page-2 commands, the store-save result,
// the switcher's configuration change, page switches, busy ending, the
// header line) to the page-2 controller, and refreshes every page's controls
// from a configuration after a save.

#include <memory>

#include "settings_window/frame/settings_controller.h"
#include "settings_window/frame/settings_page.h"
#include "settings_window/rule_overview/rule_overview_controller.h"
#include "settings_window/save_page/page2_controller.h"
#include "settings_window/shared/page_links.h"

namespace tonvari::settings_window {

// Opens the rule overview for the window (319), tied to the page that asks.
class RuleOverviewLauncher {
 public:
  virtual ~RuleOverviewLauncher() = default;
  // An error when it cannot be opened.
  virtual Error openRuleOverview(RuleOverviewOpener& opener) = 0;
};

// The behaviour answers for the window both where page 2's controller asks
// its frame and where the rule overview asks its opener.
class Page2Behaviour final : public SettingsPageBehaviour, private Page2Frame, private RuleOverviewOpener {
 public:
  // `devices`: page 0, for the volume cards and the device combos; the busy
  // model, the switcher notice, the preview's dragged position, the rule
  // lookup and the location text come from the frame.
  explicit Page2Behaviour(DevicesPageLink& devices = noDevicesPage()) : devices_(devices) {}

  // The store's follow-up of a rule release (none without the engine), and
  // the opening of the rule overview (without it the frame's own answer
  // stands). Both before the window is created.
  void connectStore(StoreLink& store) { store_ = &store; }
  void setOverviewLauncher(RuleOverviewLauncher& launcher) { overview_ = &launcher; }

  Error onCreate(SettingsController& ctl) override;
  bool onCommand(SettingsController& ctl, int id, int code) override;
  bool onMessage(SettingsController& ctl, uint32_t message, uint64_t wParam) override;
  void onPageShown(SettingsController& ctl, int page) override;
  void onBusyEnded(SettingsController& ctl) override;
  std::optional<std::string> contextText(const SettingsController& ctl) const override;

  // Every control from a configuration: the guard seconds, the volume cards,
  // the start-up and switcher options, then page 2.
  void refreshSettingsControlsFromConfig(SettingsController& ctl, const Config& config);

  // After onCreate; the overview hands its rows here.
  Page2Controller* page() { return page_.get(); }

 private:
  // Page 2's frame: the window's rule lookup and location text, refresh,
  // busy model and preview.
  MachineOverrideLookup lookupRule() override;
  std::string locationText() override;
  void refreshAll(const Config& config) override;
  void setBusy(bool on) override;
  void committedConfigChanged() override;
  std::optional<DraggedPosition> draggedPosition() override;
  // The overview's opener: loading a row into the editor, a finished
  // deletion and the editor's busy model while one runs.
  bool loadIntoEditor(const SettingsRuleRow& row) override;
  void ruleDeleted(const std::string& text) override;
  void setEditorBusy(bool busy) override;

  DevicesPageLink& devices_;
  StoreLink* store_ = &noStore();
  RuleOverviewLauncher* overview_ = nullptr;
  std::unique_ptr<Page2Controller> page_;
  SettingsController* ctl_ = nullptr;
};

}  // namespace tonvari::settings_window
