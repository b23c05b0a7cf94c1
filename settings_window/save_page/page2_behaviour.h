#pragma once
// Page 2 as one of the settings window's page behaviours: it hands the
// frame's moments (creation, the page-2 commands, the store-save result,
// the switcher's configuration change, page switches, busy ending, the
// header line) to the page-2 controller, and refreshes every page's controls
// from a configuration after a save.

#include <functional>
#include <memory>

#include "settings_window/save_page/page2_controller.h"
#include "settings_window/rule_overview/rule_overview_controller.h"
#include "settings_window/frame/settings_controller.h"
#include "settings_window/frame/settings_page.h"

namespace tonvari::settings_window {

class Page2Behaviour final : public SettingsPageBehaviour {
 public:
  // `hooks` fill what the frame does not know (the volume cards, the device
  // combos, the preview's dragged position); the busy model, the switcher
  // notice, the rule lookup and the location text come from the frame.
  explicit Page2Behaviour(Page2Hooks hooks = {});

  // Opens the rule overview for the window (319) with the hooks that tie it
  // to this page (overviewHooks). Without it the frame's own answer stands.
  std::function<Error(RuleOverviewHooks)> openOverview;
  // The volume cards' load from a configuration (the refresh's step for them).
  std::function<void(const Config&)> loadVolumeControls;
  // The refresh's step for the device combos: what they show now counts as
  // saved (a later search fills them from the configuration again).
  std::function<void()> deviceChoicesSaved;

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
  // What the overview calls back: loading a row into the editor, a finished
  // deletion and the editor's busy model while one runs. After onCreate.
  RuleOverviewHooks overviewHooks();

 private:
  Page2Hooks hooks_;
  std::unique_ptr<Page2Controller> page_;
  SettingsController* ctl_ = nullptr;
};

}  // namespace tonvari::settings_window
