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
#include "settings_window/frame/settings_state.h"
#include "settings_window/frame/settings_view.h"
#include "settings_window/rule_overview/rule_rows.h"
#include "settings_window/save_page/rule_release.h"
#include "settings_window/save_page/seat_save.h"
#include "settings_window/shared/page_links.h"

namespace tonvari::settings_window {

// What page 2 asks of the window around it.
class Page2Frame {
 public:
  virtual ~Page2Frame() = default;
  // The rule that applies to this PC, and the location text of the window's
  // configuration (the frame's reading of the rule folder).
  virtual MachineOverrideLookup lookupRule() = 0;
  virtual std::string locationText() = 0;
  // Every control from a configuration: the window's whole refresh, which
  // calls refreshFromConfig for page 2.
  virtual void refreshAll(const Config& config) = 0;
  // The busy model: every control disabled (true), or enabled again.
  virtual void setBusy(bool on) = 0;
  // A save committed the configuration: the preview ends and the switcher
  // reloads (notifyCommittedSwitcherConfigChanged).
  virtual void committedConfigChanged() = 0;
  // The position dragged in the preview, not replaced by a pick since.
  virtual std::optional<DraggedPosition> draggedPosition() = 0;
};

// The parts page 2 speaks to: the frame, page 0 (the volume draft, the
// device combos and a search after a release) and the store's follow-up of a
// release (noStore() without the engine).
struct Page2Links {
  Page2Frame& frame;
  DevicesPageLink& devices;
  StoreLink& store;
};

// What page 2 reads from the program. An empty member takes the default
// named beside it.
struct Page2Sources {
  // core::currentMachineName; currentResolution.
  std::function<std::string()> machineName;
  std::function<std::string()> resolution;
  // The release's worker body (clearCurrentRuleAndApply).
  std::function<RuleReleaseResult()> releaseRule;
};

class Page2Controller {
 public:
  Page2Controller(SettingsState& state, SettingsView& view, Page2Links links, Page2Sources sources = {});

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
  bool loadRuleIntoMainEditor(const SettingsRuleRow& row);
  void onRuleDeleted(const std::string& text);

  // The rule the last refresh found, and the overview's configuration the
  // draft starts from (none when no rule was loaded).
  const MachineOverrideLookup& appliedRule() const { return rule_; }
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
  Page2Links links_;
  Page2Sources sources_;
  MachineOverrideLookup rule_;
  std::optional<Config> loaded_;
  // A release of this seat's rule is running (its result comes as 0x8005).
  bool releasing_ = false;
};

}  // namespace tonvari::settings_window
