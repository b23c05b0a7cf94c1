#pragma once
// How the parts of the settings window reach each other. Each interface is
// implemented by the part that answers and handed to the parts that ask when
// the role wires the window: page 2 and the store ask page 0 for the volume
// draft and the device combos; page 0, page 2 and the rule overview ask the
// store's part for its status poll and buttons; the store asks the open rule
// overview. A part the window can be without (the store's without the
// engine, page 0 in a window made for one page) has a null object that
// answers as the window without it does.

#include <optional>
#include <string>

#include "config/config.h"
#include "settings_window/frame/settings_state.h"
#include "support/error.h"

namespace tonvari::settings_window {

// ---- page 0 ------------------------------------------------------------------
// The device combos as a draft reaches them: they write the three mode
// profiles into `config`.
class DeviceProfileWriter {
 public:
  virtual ~DeviceProfileWriter() = default;
  virtual void saveProfiles(Config& config) = 0;
};

// What the other parts ask of page 0: the volume cards' draft, the device
// combos and a new device search.
class DevicesPageLink : public DeviceProfileWriter {
 public:
  // Reads the volume cards back into the draft; an error stops a save.
  virtual Error syncVolumeDraft() = 0;
  // A copy of the volume draft; `inForce` is the configuration the window
  // edits, whose own settings stand where no volume cards exist.
  virtual std::optional<VolumeSettings> volumeDraft(const Config& inForce) = 0;
  // Searches the devices again unless a search runs.
  virtual void startDeviceRefresh() = 0;
  // The refresh of every control from `config`: the volume cards' values,
  // and what the device combos show now counts as saved.
  virtual void loadVolumeControls(const Config& config) = 0;
  virtual void deviceChoicesSaved() = 0;
  // The volume cards' enabling, re-checked after the store buttons'.
  virtual void refreshVolumeEnabled() = 0;
};

// No page 0: no volume cards (the configuration's own settings), no combos,
// no search.
DevicesPageLink& noDevicesPage();

// The window's busy model as a page reaches it: every control disabled
// while a background operation runs, or enabled again.
class WindowBusy {
 public:
  virtual ~WindowBusy() = default;
  virtual void setBusy(bool on, BusyWork work) = 0;
};

// ---- the store ---------------------------------------------------------------
// The store buttons (206 save, 207 reload) as the pages that do not own them
// reach them: page 0's searches, applies and volume cards keep to the same
// rules.
class StoreButtons {
 public:
  virtual ~StoreButtons() = default;
  // Whether a status poll of a pending save is running (206 and 207 wait for it).
  virtual bool storePollInFlight() const = 0;
  // Applies the buttons' rules again: caption, and enabled by busy, the poll
  // and a pending save; the volume cards' rules follow.
  virtual void updateStoreSaveButtons() = 0;
};

// The store's follow-up of a result as page 2 (a rule release) and the rule
// overview (a deletion) reach it.
class StoreLink : public StoreButtons {
 public:
  // Stops the status poll; starts it for a result the store left pending
  // (false: no store follows the result up).
  virtual void stopStorePolling() = 0;
  virtual bool startStorePolling(const Error& pending) = 0;
  // The text that explains a pending result.
  virtual std::string storePendingText(const Error& pending) const = 0;
};

// No store (no engine): no poll, no buttons; a pending result shows its own text.
StoreLink& noStore();

// ---- the rule overview ------------------------------------------------------
// The rule overview as the store's part reaches it: a pending save confirmed
// while it is open (a deletion from it) shows in its rows.
class RuleOverviewState {
 public:
  virtual ~RuleOverviewState() = default;
  virtual bool overviewOpen() const = 0;
  // Its rows collected and shown again (nothing when it is closed).
  virtual void refreshOverview() = 0;
};

// No overview: never open.
RuleOverviewState& noRuleOverview();

}  // namespace tonvari::settings_window
