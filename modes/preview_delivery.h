#pragma once
// The settings window's side of the live preview: it writes the draft to the
// preview session, tells the switcher with a packed word (starting a switcher
// in the preview role when none runs), ends the preview, and records the
// switcher's position when the user unlocks it. The switcher's side is in
// switcher/switcher_controller.h.

#include <cstdint>
#include <functional>
#include <string>

#include "config/config.h"
#include "support/error.h"

namespace tonvari::modes {

// What the settings window's controls hold when a preview is sent.
struct PreviewControls {
  int sizeIndex = -1;            // the size list (311); -1 without a selection
  int themeIndex = -1;           // the theme list (312)
  int positionIndex = -1;        // the position list (306)
  bool positionPicked = false;   // a row of 306 was chosen since the last preview was written
  bool alwaysTop = false;        // 307
  std::string startupMode;       // the selected start-up mode
  std::string guardSecondsText;  // 327, parsed as parseStartupModeGuard does
  bool applyOnStart = false;     // 301
  bool positionLocked = false;   // 315
  bool closeDisabled = false;    // 313
  bool earset = false;           // 320
  int speakerModeIndex = 0;      // 310: 1 "speaker", 2 "usb", otherwise "auto"
};

// The settings process's preview numbers: 0 before the first preview, then
// the number of the last one sent (the first is 1).
struct PreviewRequests {
  uint32_t last = 0;
};

// What a sent preview tells the settings window.
struct PreviewSent {
  uint32_t request = 0;  // the number the switcher will acknowledge (0x8052)
  // The draft kept the custom position the previewed switcher was dragged to:
  // the position list shows "custom" (row positionIndex).
  bool positionCustom = false;
  int positionIndex = 0;
  // No switcher ran: one was started in the preview role, and a worker
  // delivers the preview to it once its window exists.
  bool started = false;
};

// The steps the delivery takes from the system; an empty member is the real
// one (loadConfig, core::launchSelf, startThread, platform::sleepMillis).
struct PreviewDeliverySeams {
  std::function<Config()> loadSaved;
  std::function<Error(const std::string& argument)> launchSelf;
  std::function<Error(std::function<void()> job)> startWorker;
  std::function<void(int64_t millis)> sleep;
};

// How a newly started preview switcher is waited for: 200 looks, 50 ms apart.
inline constexpr int kPreviewTargetLooks = 200;
inline constexpr int64_t kPreviewTargetPauseMillis = 50;

// Builds the draft from the saved configuration and the controls, writes it
// to the preview session and posts 0x8004 to the switcher (then restores it);
// without a switcher, starts "--preview" and lets a worker deliver. On
// success the caller clears its positionPicked. Errors: the guard seconds'
// text, the session write (logged "switcher.preview draft_write_failed"), a
// failed post (previewDeliveryError) or start ("switcher.preview
// launch_failed"); nothing is posted after an error.
Result<PreviewSent> notifySwitcherPreview(const PreviewControls& controls, PreviewRequests& requests,
                                          const PreviewDeliverySeams& seams = {});

// Posts 0x8003 to the switcher when one runs: leave the preview, show the
// saved configuration.
void notifySwitcherConfigChanged();
// After a save (and when the settings window closes): removes the preview
// session, then notifySwitcherConfigChanged.
void notifyCommittedSwitcherConfigChanged();

// The user cleared the lock box (315): the draft (the preview session, else
// the saved configuration) becomes unlocked at the switcher's present
// position, read in a DPI-unaware context as the switcher sees itself, and is
// written to the preview session. The row of "custom" in the position list
// (1 when the table had none) on success; the caller selects it, clears its
// positionPicked and sends a preview.
Result<int> settingsUnlockPosition(const PreviewDeliverySeams& seams = {});

// The draft of a preview, without writing or sending it (notifySwitcherPreview's
// first steps): saved configuration, controls, and the session's custom
// position while no position was picked. Errors: the guard seconds' text.
struct PreviewDraft {
  Config config;
  bool positionCustom = false;  // the session's custom position was kept
};
Result<PreviewDraft> buildPreviewDraft(const Config& saved, const PreviewControls& controls);

}  // namespace tonvari::modes
