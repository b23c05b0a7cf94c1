#pragma once
// Everything the switcher window knows, owned by its window thread: the
// working configuration, the face's inputs and caches, the status, and the
// operations in flight. Workers never touch it; they reach the window through
// the channel below, which they share and which outlives the window.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "config/config.h"
#include "modes/mode_read.h"
#include "modes/user_switch.h"
#include "support/bounded_queue.h"
#include "switcher/geometry.h"
#include "switcher/overlay.h"
#include "switcher/theme_resample.h"
#include "switcher/theme_surfaces.h"

namespace tonvari::switcher {

// The hand-over from workers to the window thread: one queue per result kind
// (room for one result each) and a count of running workers that the window
// can wait on before the process ends. Held by shared pointer, so a worker
// that outlives the window still has it.
struct SwitcherChannel {
  BoundedQueue<modes::SwitchResult> switchResults{1};
  BoundedQueue<modes::ModeReadResult> modeReads{1};

  // A worker starts (window thread, before its thread) and ends (the worker,
  // after its post).
  void workerStarted();
  void workerEnded();
  // Waits at most `millis` for every running worker to end; true when none
  // runs any more.
  bool waitForWorkers(int64_t millis);
  int runningWorkers() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable idle_;
  int running_ = 0;
};

// The operations the window has started and whose result it has not taken.
struct SwitcherOperations {
  bool userSwitch = false;    // a user switch worker (result on switchResults)
  bool programStart = false;  // the program-start apply (result on switchResults)
  bool modeRead = false;      // a current-mode read (result on modeReads)
};

struct SwitcherState {
  // The working configuration: the lock, always-on-top, close and earset
  // settings are read from it everywhere.
  Config config;
  // True while the face shows an unsaved configuration of the settings window.
  bool previewMode = false;

  // Face inputs.
  double scale = 0.78;
  std::string themeName = "glass-dock";
  std::string mode;              // "speaker", "headset", "usb", "earset", or empty
  std::string status = "READY";  // the status label's text

  // Face caches: the loaded surface set of the theme, the resample memo and
  // the overlay cache with its ink layer.
  std::shared_ptr<ThemeSurfaceSet> surfaces;
  // The set shown before the current one, kept so that going back to it (the
  // settings window's preview trying themes in turn, the end of a preview)
  // costs no decoding.
  std::shared_ptr<ThemeSurfaceSet> previousSurfaces;
  ThemeMemo memo;
  SculptedOverlayCache overlay;
  std::shared_ptr<SculptedInkLayer> ink;

  // Operations.
  bool busy = false;
  bool readPending = false;         // a mode read asked for while busy
  bool modeButtonsEnabled = true;   // 401, 402 and 407
  bool drainTimerRunning = false;   // the result-drain timer while busy
  bool settleTimerRunning = false;  // defaults changed elsewhere, the read waits for them to settle
  SwitcherOperations running;

  // The window's rectangle when Windows' move loop began; none outside it.
  std::optional<Rect> moveStart;

  std::shared_ptr<SwitcherChannel> channel = std::make_shared<SwitcherChannel>();
};

// The geometry inputs of the state: theme, scale, earset and close settings.
FaceLayout faceLayoutOf(const SwitcherState& state);

}  // namespace tonvari::switcher
