#pragma once
// The switcher window's decisions: one handler for each message and command
// the window procedure passes on. It reads and changes the state and asks the
// host for effects; it never waits for a worker.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/config.h"
#include "core/window_messages.h"
#include "modes/mode_read.h"
#include "modes/program_start.h"
#include "modes/startup_guard.h"
#include "modes/user_switch.h"
#include "switcher/face.h"
#include "switcher/switcher_host.h"
#include "switcher/switcher_state.h"

namespace tonvari::switcher {

// Hit-test answers (WM_NCHITTEST).
inline constexpr intptr_t kHitTransparent = -1;  // HTTRANSPARENT
inline constexpr intptr_t kHitClient = 1;        // HTCLIENT
inline constexpr intptr_t kHitCaption = 2;       // HTCAPTION

// The timer that drains the result queues while busy, in case a post was lost.
inline constexpr uintptr_t kResultDrainTimer = 1;
inline constexpr uint32_t kResultDrainMillis = 500;

// The timer that lets the default changes of a switch made elsewhere settle
// (six defaults change one after another) before the mode is read again.
inline constexpr uintptr_t kDefaultsSettleTimer = 2;
inline constexpr uint32_t kDefaultsSettleMillis = 300;

// What 0x8007 sets: the settings window's check boxes of the same numbers.
inline constexpr uintptr_t kAlwaysTopOption = 307;
inline constexpr uintptr_t kCloseDisabledOption = 313;

// The fallback theme when the configured one cannot be loaded.
inline constexpr const char* kFallbackTheme = "glass-dock";

// The worker bodies the controller starts, the loader of the theme pictures
// and the startup guard's steps; the defaults are the real ones
// (modes::applyUserMode under the switch lock, modes::readCurrentMode,
// modes::programStartWorker, loadFirstThemeSurfaces, the guard's real runtime).
// The loader runs its last argument on the calling thread while the pictures
// are made, once.
// An empty member takes its default.
struct SwitcherWorkers {
  std::function<modes::SwitchResult(const std::string& mode)> userSwitch;
  std::function<modes::ModeReadResult(const Config& config)> modeRead;
  std::function<modes::SwitchResult(const modes::ProgramStartPlan& plan, const Config& config)> programStart;
  modes::StartupGuardRuntime guardRuntime;
  std::function<Result<std::shared_ptr<ThemeSurfaceSet>>(
      const std::shared_ptr<ThemeSurfaceSet>& current, std::string_view theme, bool earset, int32_t width,
      int32_t height, std::string_view mode, const std::function<void()>& alongside)>
      loadSurfaces;
};
SwitcherWorkers defaultSwitcherWorkers();

class SwitcherController {
 public:
  SwitcherController(SwitcherState& state, SwitcherHost& host, SwitcherStore& store = configFileStore(),
                     SwitcherWorkers workers = defaultSwitcherWorkers());

  // Before the window exists: scale, theme (falling back to "glass-dock") and
  // the surfaces of `state.config`, and the "switcher.start" line. An error
  // when not even the fallback theme loads: the role must end.
  Error prepare();
  // The window size for the window's creation.
  Size windowSize() const;

  // WM_CREATE: the hidden controls with the status label's text.
  void onCreate();
  // After creation, before the window is shown: present the face and place
  // the window.
  void onShown();
  // Once the window is shown: the program-start apply of the start-up mode,
  // or a read of the current mode when the apply is off or this is a preview.
  void startProgramApply();
  // Makes the pictures of the theme that the face has not needed yet (a new
  // theme is loaded only as far as its first face needs): called once that
  // face is on screen and the work of the start is under way, so that later
  // faces find every picture made.
  void completeSurfaces();

  // WM_NCHITTEST with screen coordinates and the window's rectangle.
  intptr_t onHitTest(int32_t screenX, int32_t screenY, std::optional<Rect> windowRect) const;
  // WM_LBUTTONUP with client coordinates: the command of the control there.
  void onLButtonUp(int32_t x, int32_t y);
  // WM_COMMAND with the control identifier.
  void onCommand(int id);
  // WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE with the window's rectangle then.
  void onEnterSizeMove(std::optional<Rect> rect);
  void onExitSizeMove(std::optional<Rect> rect);
  // 0x8002, 0x8008: take one result each, if any.
  void onSwitchResult();
  void onModeReadResult();
  // 0x8003: the saved configuration changed.
  void onConfigChanged();
  // 0x8053: a selection outside the switcher stopped the startup guard.
  void onManualSelection();
  // 0x8051 when the notification observer recorded defaults that moved to
  // values this process did not know (a switch made by another process or
  // the settings window): the mode is read again once the changes settle.
  // The switcher's own switches and the startup guard report their mode
  // themselves, so their changes start no read.
  void onDefaultsChanged();
  // 0x8004: the settings window shows its draft here (the packed word and
  // the theme index); nothing is saved.
  void onPreview(uint64_t word, int64_t themeIndex);
  // 0x8006: the position lock set from outside (not saved).
  void onSetPositionLock(bool locked);
  // 0x8007: always on top (307) or closing disabled (313) set from outside
  // (not saved).
  void onSetWindowOptions(uintptr_t option, bool on);
  // 0x8052: the startup guard's workers queued statuses.
  void onGuardStatus();
  // WM_CLOSE; WM_DESTROY.
  void onClose();
  void onDestroy();
  // WM_TIMER.
  void onTimer(uintptr_t id);

  // Re-derives scale, theme, layering, controls, placement and face from a
  // configuration, which becomes the working one.
  void applyPresentation(const Config& config);
  // Composes the face of the state and hands it to the host; false when
  // nothing was presented.
  bool presentFace();

  // The user asked for a mode (401, 402, 407 outside the preview).
  void startUserSwitch(const std::string& mode);
  // Starts a current-mode read now, or remembers it while busy.
  void startModeRead();

  // Stops a guard still running and waits for its workers; the host calls it
  // after the message loop, before the exit record.
  void joinStartupGuard();

  // The face of the current state (what presentFace hands over).
  FaceState faceState() const;
  Face composeFace();

  SwitcherState& state() { return state_; }

 private:
  // The startup guard, made on first use: its statuses are announced with
  // the worker poster, which needs the window.
  modes::StartupGuardController& guard();
  // Stops the startup guard for a reason ("manual_selection", "close",
  // "settings_change"); a guard that is not live records nothing.
  void cancelStartupGuard(const char* reason);
  // Every status change is presented at once.
  void setStatus(std::string text);
  // busy follows the running operations; the drain timer runs while busy.
  void updateBusy();
  void setModeButtonsEnabled(bool enabled);
  // The configured theme, else the fallback; false when neither loads.
  bool loadTheme(const std::string& configured);
  std::vector<ControlPlace> controlPlaces() const;
  void place();
  std::optional<uint8_t> alphaAt(int32_t x, int32_t y) const;
  void toggleLock();
  void openSettings();
  // Back to the saved configuration, as the settings window's 0x8003 asks.
  void leavePreview();
  // A mode button in preview mode whose settings window is gone: true when
  // the preview was left, so that the click switches.
  bool leaveStrandedPreview();
  // The previewed configuration changed here (drag, lock, options): writes it
  // to the preview session and tells the settings window; a failure is
  // logged with `failureEvent`. False when the write failed.
  bool sharePreviewChange(const char* failureEvent);
  void takeSwitchResult(const modes::SwitchResult& r);
  void takeModeReadResult(const modes::ModeReadResult& r);
  void startPendingRead();
  void stopDefaultsSettle();

  SwitcherState& state_;
  SwitcherHost& host_;
  SwitcherStore& store_;
  SwitcherWorkers workers_;
  std::unique_ptr<modes::StartupGuardController> guard_;
};

}  // namespace tonvari::switcher
