#pragma once
// Everything the settings window knows, owned by its window thread: the page,
// the draft and busy model, the surface (scale, scroll offsets and the boxes
// of the placed children) and the operations in flight. Workers never touch
// it; they reach the window through the channel, which they share and which
// outlives the window.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "audio/inventory.h"
#include "config/config.h"
#include "settings_window/frame/control_ids.h"
#include "support/bounded_queue.h"
#include "support/error.h"
#include "support/time.h"

namespace tonvari::settings_window {

// What a busy window is waiting for: a mode being applied to the devices of
// this PC, or the store's management engine (a save, a reload, a rule
// cleared or deleted through it).
enum class BusyWork : uint8_t { deviceApply, store };

// What a background operation of the window hands back: a text and an error
// (mode apply, store save or rule clear, store reload).
struct OperationResult {
  std::string text;
  Error error;
};

// The actual endpoint levels read for the six volume controls.
struct VolumeObservation {
  uint64_t generation = 0;
  std::string values[6];
};

// The hand-over from workers to the window thread: one queue per result
// kind. Held by shared pointer, so a worker that outlives the window (a scan
// still running when the window closes) still has its queue.
struct SettingsChannel {
  BoundedQueue<audio::DeviceScanResult> scanResults{1};
  BoundedQueue<OperationResult> applyResults{1};
  BoundedQueue<OperationResult> storeResults{1};  // store saves and rule clears
  BoundedQueue<OperationResult> reloadResults{1};
  BoundedQueue<VolumeObservation> volumeReads{8};
};

// The DPI-scaled surface of the window (one per window).
struct SettingsSurface {
  double scale = 1.0;                 // pixels per logical unit
  int32_t width = 940, height = 660;  // logical size of the laid-out content
  int32_t x = 0, y = 0;               // scroll offsets in pixels
  std::map<int, Box> children;        // the last box given to each placed child
  bool registered = false;
};

struct SettingsState {
  // The configuration in force when the window opened or last reloaded.
  Config config;

  // The controls that exist (every id created), and the page shown.
  std::set<int> controls;
  int currentPage = 0;

  bool engineAvailable = false;  // the store engine is installed: 206 and 207 exist
  bool storeVerified = false;    // the engine answered

  // Draft and busy model.
  bool busy = false;
  BusyWork busyWork = BusyWork::store;
  Time busySince;  // when the running operation began
  bool draftChanged = false;
  bool volumeDraftChanged = false;
  uint64_t editGeneration = 0;
  uint64_t storeSaveGeneration = 0;
  bool positionPicked = false;
  // The draft's position is the corner the previewed switcher was dragged or
  // unlocked at, as this window was told since the draft was last loaded:
  // only then do a preview and a save take the corner from the preview
  // session (a session left behind by another window says nothing of this
  // draft).
  bool positionDragged = false;
  bool ruleFromOverview = false;
  std::string currentRulePath;
  bool scanning = false;
  // A confirmation the next device search keeps on screen as the first line
  // of its status (a rule loaded or deleted, a reload from the store), so
  // that the search's own lines do not wipe it; the search's result clears it.
  std::string scanNotice;
  // A store save waits for its confirmation, and the text that tells so.
  bool storeSavePending = false;
  std::string storePendingText;

  // Above zero while the program itself writes controls: the notifications
  // those writes raise are not edits.
  int programWrites = 0;

  // True between creation and destruction of the window.
  bool created = false;

  SettingsSurface surface;
  std::shared_ptr<SettingsChannel> channel = std::make_shared<SettingsChannel>();
};

// Counts the program's own control writes for as long as it lives, so that
// the notifications they raise are not taken for edits.
class ProgramWrite {
 public:
  explicit ProgramWrite(SettingsState& s) : s_(s) { ++s_.programWrites; }
  ~ProgramWrite() { --s_.programWrites; }
  ProgramWrite(const ProgramWrite&) = delete;
  ProgramWrite& operator=(const ProgramWrite&) = delete;

 private:
  SettingsState& s_;
};

}  // namespace tonvari::settings_window
