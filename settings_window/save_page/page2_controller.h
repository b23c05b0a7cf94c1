#pragma once
// Page 2 of the settings window ("03  적용 · 저장"): the per-seat box, the
// scope combo, the target edit and the rule button, the rule loaded from the
// overview, the save for this seat and the result of a rule release. The
// window's controller owns one and calls it from its creation, its command
// dispatch, its result messages and its page switch; everything runs on the
// window thread except the release's worker, which only posts.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/machine_override.h"
#include "settings_window/save_page/rule_release.h"
#include "settings_window/rule_overview/rule_rows.h"
#include "settings_window/save_page/seat_save.h"
#include "settings_window/frame/settings_state.h"
#include "settings_window/frame/settings_view.h"

namespace tonvari::settings_window {

// What page 2 needs from the rest of the window and the program. An empty
// member takes the default named beside it.
struct Page2Hooks {
  // The rule that applies to this PC (loadMachineOverride).
  std::function<machineOverrideLookup()> lookupRule;
  // configLocationText of the state's configuration; core::currentMachineName;
  // currentResolution.
  std::function<std::string()> locationText;
  std::function<std::string()> machineName;
  std::function<std::string()> resolution;
  // Every control from a configuration: the window's whole refresh, which
  // calls refreshFromConfig for page 2 (default: page 2 alone).
  std::function<void(const Config&)> refreshAll;
  // The busy model: every control disabled, or enabled again (default: all
  // created controls but the three kept by role).
  std::function<void()> beginBusy;
  std::function<void()> endBusy;
  // The volume cards: the draft read back from the controls (its error stops
  // a save), and a copy of it. Defaults: no error; the configuration's own.
  std::function<Error()> syncVolumeDraft;
  std::function<std::optional<VolumeSettings>()> volumeDraft;
  // The device combos write the three profiles (default: the base's stay).
  std::function<void(Config&)> saveProfiles;
  // The position dragged in the preview, not replaced by a pick since (default: none).
  std::function<std::optional<DraggedPosition>()> draggedPosition;
  // notifyCommittedSwitcherConfigChanged (default: nothing).
  std::function<void()> notifyCommitted;
  // startDeviceRefresh (default: nothing).
  std::function<void()> startDeviceRefresh;
  // The release's worker body (clearCurrentRuleAndApply).
  std::function<RuleReleaseResult()> releaseRule;
  // The store's follow-up of a result: stop the status poll, start it for a
  // pending error, and the store buttons' state (defaults: nothing).
  std::function<void()> stopStorePolling;
  std::function<void(const Error&)> startStorePolling;
  std::function<void()> updateStoreSaveButtons;
};

class Page2Controller {
 public:
  Page2Controller(SettingsState& state, SettingsView& view, Page2Hooks hooks = {});

  // WM_CREATE, after the page-2 controls exist: the scope rows, then the
  // values of the rule that applies.
  void onCreate();
  // Page 2's part of the refresh from a configuration: takes the rule that
  // applies from the configuration's reading of the rule folder, or reads it
  // once without one (kept until the next refresh or rule change), sets the
  // per-seat box, the scope and the targets, the rule button and the
  // location text. The loaded overview rule is forgotten.
  void refreshFromConfig(const Config& config);

  void updateTargetControls();
  // From the rule read at the last refresh; reads nothing (page switches call it).
  void updateCurrentRuleControls();
  void updateEarsetOptionAvailability(std::string_view theme);
  // The header's context line.
  std::string contextText() const;

  // 314 BN_CLICKED; 316 CBN_SELCHANGE; 318 (not busy); 205 (not busy).
  void onPerSeatClicked();
  void onScopeChanged();
  void onReleaseRule();
  void onSaveSeat();
  // 0x8005: a store save or rule release result; an empty queue changes nothing.
  void onStoreResult();
  // 0x8003: the switcher saved the configuration; a rule loaded from the
  // overview takes only its placement.
  void onConfigChanged(const Config& saved);

  // The target list of a store save (206) from the controls.
  Result<std::vector<std::string>> targetListForStoreSave() const;
  // The configuration the current draft makes (205 and 206).
  Result<Config> draftConfig() const;

  // The overview: a row loaded into the editor (false when the user kept the
  // draft); a rule deleted (the settings window reloads and shows `text`).
  bool loadRuleIntoMainEditor(const settingsRuleRow& row);
  void onRuleDeleted(const std::string& text);

  // The rule the last refresh found, and the overview's configuration the
  // draft starts from (none when no rule was loaded).
  const machineOverrideLookup& appliedRule() const { return rule_; }
  const std::optional<Config>& loadedRule() const { return loaded_; }

 private:
  void setStatus(const std::string& text);
  void writeText(int id, const std::string& text);
  bool confirmDiscard(const std::string& question);
  void readRule();
  DraftControls draftControls() const;
  void beginBusy();
  void endBusy();
  // A device search after `confirmation` was shown, which it keeps on screen.
  void startDeviceRefreshKeeping(const std::string& confirmation);

  SettingsState& state_;
  SettingsView& view_;
  Page2Hooks hooks_;
  machineOverrideLookup rule_;
  std::optional<Config> loaded_;
  // A release of this seat's rule is running (its result comes as 0x8005).
  bool releasing_ = false;
};

}  // namespace tonvari::settings_window
