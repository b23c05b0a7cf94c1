#include "switcher/switcher_controller.h"

#include <utility>

#include "config/loading.h"
#include "config/preview_session.h"
#include "core/diagnostic_log.h"
#include "core/process.h"
#include "core/storage.h"
#include "core/version.h"
#include "support/format.h"

namespace tonvari::switcher {
namespace {

constexpr const char* kSwitchingText = "전환 중…";
constexpr const char* kSwitchFailedText = "전환 실패";

class ConfigFileStore final : public SwitcherStore {
 public:
  Config load() override { return loadConfig(); }
  Error save(const Config& config) override { return saveConfigPreservingSharedProfiles(config); }
  std::optional<Config> readPreview() override { return readPreviewSession(); }
  Error writePreview(const Config& config) override { return writePreviewSession(config); }
  void clearPreview() override { clearPreviewSession(); }
};

}  // namespace

// Made on the first call and kept until the program ends, so a controller may hold the reference
// for its whole life.
SwitcherStore& configFileStore() {
  static ConfigFileStore store;
  return store;
}

SwitcherWorkers defaultSwitcherWorkers() {
  SwitcherWorkers w;
  w.userSwitch = [](const std::string& mode) {
    // Held until applyUserMode returns. The wait for it happens on the worker that runs this body,
    // not in the window's handlers.
    std::lock_guard<std::mutex> lock(modes::switchLock());
    return modes::applyUserMode(mode);
  };
  w.modeRead = [](const Config& config) { return modes::readCurrentMode(config); };
  // The program-start apply does not take the switch lock: nothing else
  // switches before it ends, and the guard it starts takes the lock itself.
  w.programStart = modes::programStartWorker;
  w.loadSurfaces = loadFirstThemeSurfaces;
  return w;
}

// The state, host and store are kept as references and must outlive the controller. Empty worker
// functions are filled one by one, so a caller can replace one and keep the real others;
// guardRuntime is passed on as given.
SwitcherController::SwitcherController(SwitcherState& state, SwitcherHost& host, SwitcherStore& store,
                                       SwitcherWorkers workers)
    : state_(state), host_(host), store_(store), workers_(std::move(workers)) {
  SwitcherWorkers defaults = defaultSwitcherWorkers();
  if (!workers_.userSwitch) workers_.userSwitch = std::move(defaults.userSwitch);
  if (!workers_.modeRead) workers_.modeRead = std::move(defaults.modeRead);
  if (!workers_.programStart) workers_.programStart = std::move(defaults.programStart);
  if (!workers_.loadSurfaces) workers_.loadSurfaces = std::move(defaults.loadSurfaces);
}

// ---- start ---------------------------------------------------------------------

Error SwitcherController::prepare() {
  state_.scale = scaleForSize(state_.config.SwitcherSize);
  if (!loadTheme(state_.config.SwitcherTheme)) {
    return Error("전환 창 테마를 불러오지 못했습니다");
  }
  const Config& c = state_.config;
  core::appendDiagnosticLog("switcher.start app_version=%s config=%q position=%s x=%d y=%d size=%s theme=%s",
                            kProductVersion, core::portableConfigPath(), c.SwitcherPosition, c.SwitcherX, c.SwitcherY,
                            c.SwitcherSize, c.SwitcherTheme);
  return Error();
}

Size SwitcherController::windowSize() const { return switcherDimensionsFor(faceLayoutOf(state_)); }

bool SwitcherController::loadTheme(const std::string& configured) {
  const bool earset = state_.config.ShowEarsetButton;
  auto tryLoad = [&](std::string_view theme) {
    FaceLayout layout = faceLayoutOf(state_);
    layout.theme = std::string(theme);
    const Size size = switcherDimensionsFor(layout);
    if (!themeSurfaceSetFits(state_.surfaces.get(), theme, earset, size.width, size.height) &&
        themeSurfaceSetFits(state_.previousSurfaces.get(), theme, earset, size.width, size.height)) {
      // Back to the set shown before: it is complete and unchanged.
      std::swap(state_.surfaces, state_.previousSurfaces);
      state_.memo.clear();
      state_.overlay.clear();
      state_.themeName = std::string(theme);
      return true;
    }
    // Neither fits: the previous set goes first, so that no more than two
    // sets are held while the new one is made.
    if (!themeSurfaceSetFits(state_.surfaces.get(), theme, earset, size.width, size.height)) {
      state_.previousSurfaces.reset();
    }
    // The overlay of the face about to be shown does not need the pictures:
    // it is drawn on this thread while they are decoded on others.
    const FaceState shown = faceState();
    auto drawOverlay = [&] { prepareSculptedOverlay(layout, shown, state_.overlay, state_.ink.get()); };
    Result<std::shared_ptr<ThemeSurfaceSet>> set = workers_.loadSurfaces(state_.surfaces, theme, earset, size.width,
                                                                         size.height, state_.mode, drawOverlay);
    if (!set.ok()) return false;
    if (*set != state_.surfaces) {
      // A new set: the resample memo holds a raster of the old one, which is
      // kept as the previous set.
      state_.memo.clear();
      state_.previousSurfaces = std::move(state_.surfaces);
      state_.surfaces = *set;
    }
    state_.themeName = std::string(theme);
    return true;
  };
  const std::string_view theme = themeNameFor(configured);
  if (tryLoad(theme)) return true;
  if (theme != kFallbackTheme) {
    core::appendDiagnosticLog("switcher.theme load_failed theme=%s fallback=%s", theme, kFallbackTheme);
    if (tryLoad(kFallbackTheme)) return true;
  }
  core::appendDiagnosticLog("switcher.theme unavailable theme=%s", theme);
  return false;
}

void SwitcherController::onCreate() {
  host_.setControls(controlPlaces());
  host_.setStatusText(state_.status);
  // Gives the stored enabled state to the controls just set.
  setModeButtonsEnabled(state_.modeButtonsEnabled);
}

void SwitcherController::onShown() {
  presentFace();
  place();
}

void SwitcherController::startProgramApply() {
  const modes::ProgramStartPlan plan = modes::startProgramApply(state_.config, state_.previewMode, state_.busy,
                                                                guard().generation(), host_.now());
  switch (plan.action) {
    case modes::ProgramStartAction::modeReadPreview:
    case modes::ProgramStartAction::modeReadDisabled: startModeRead(); return;
    case modes::ProgramStartAction::ignoredBusy: return;
    case modes::ProgramStartAction::apply: break;
  }
  // The apply's result shows the mode it leaves: no read after it.
  stopDefaultsSettle();
  state_.running.programStart = true;
  updateBusy();
  // The earset button stays: a click on it while busy is refused anyway.
  host_.setControlEnabled(kSpeakerControl, false);
  host_.setControlEnabled(kHeadsetControl, false);
  setStatus(std::string(modes::kProgramStartApplyingText));

  std::shared_ptr<SwitcherChannel> channel = state_.channel;
  std::function<void(uint32_t)> post = host_.workerPoster();
  Error e = host_.startWorker([channel, post, body = workers_.programStart, plan, config = state_.config] {
    channel->switchResults.put(body(plan, config));
    post(core::kMessageSwitchResult);
  });
  if (e) {
    takeSwitchResult(modes::SwitchResult{plan.mode, "", e});
  }
}

// Lists the close control only while closing is allowed. The earset control is always listed;
// setModeButtonsEnabled disables it when it is not configured.
std::vector<ControlPlace> SwitcherController::controlPlaces() const {
  const FaceLayout layout = faceLayoutOf(state_);
  std::vector<ControlPlace> out;
  for (int id : {kSpeakerControl, kHeadsetControl, kEarsetControl, kLockControl, kSettingsControl, kCloseControl}) {
    if (id == kCloseControl && state_.config.DisableSwitcherClose) continue;
    out.push_back({id, switcherControlBoundsFor(layout, id)});
  }
  return out;
}

void SwitcherController::place() {
  host_.place(switcherPlacementFor(faceLayoutOf(state_), state_.config, host_.workArea()));
}

// ---- presentation ------------------------------------------------------------

void SwitcherController::completeSurfaces() {
  // Does nothing before a theme is loaded.
  if (state_.surfaces) (void)completeThemeSurfaceSet(*state_.surfaces);
}

FaceState SwitcherController::faceState() const {
  return FaceState{state_.mode, state_.status, state_.busy, state_.config.SwitcherPositionLocked};
}

Face SwitcherController::composeFace() {
  // The empty face is turned down by the size check in presentFace.
  if (!state_.surfaces) return Face{};
  // A mode whose picture was not needed before: the rest of the set now.
  if (!rasterForMode(*state_.surfaces, state_.mode)) completeSurfaces();
  const FaceState shown = faceState();
  return composeSwitcherFace(*state_.surfaces, faceLayoutOf(state_), shown,
                             FaceCaches{state_.memo, state_.overlay, state_.ink.get()});
}

bool SwitcherController::presentFace() {
  const Face face = composeFace();
  if (face.width <= 0 || face.height <= 0) return false;
  const PresentOutcome out = host_.present(face.pixels, face.width, face.height);
  // A failure is logged and reported but changes no state; the next status change presents again.
  if (!out.ok) {
    core::appendDiagnosticLog("switcher.layered present_failed theme=%s error=%s", state_.themeName, out.error);
  }
  return out.ok;
}

void SwitcherController::applyPresentation(const Config& config) {
  // The configuration and scale come first, as the theme size, control places and window placement
  // below are worked out from them.
  state_.config = config;
  state_.scale = scaleForSize(config.SwitcherSize);
  // A theme that cannot be loaded now keeps the face that is on screen.
  (void)loadTheme(config.SwitcherTheme);
  host_.makeLayered();
  host_.setControls(controlPlaces());
  place();
  presentFace();
  // Last, so that the new face is on screen before the pictures it did not need are made.
  completeSurfaces();
}

// ---- status and busy ---------------------------------------------------------

void SwitcherController::setStatus(std::string text) {
  state_.status = std::move(text);
  host_.setStatusText(state_.status);
  presentFace();
}

void SwitcherController::setModeButtonsEnabled(bool enabled) {
  // Remembered so that onCreate and onSetWindowOptions can apply it again after setting the
  // controls.
  state_.modeButtonsEnabled = enabled;
  host_.setControlEnabled(kSpeakerControl, enabled);
  host_.setControlEnabled(kHeadsetControl, enabled);
  host_.setControlEnabled(kEarsetControl, enabled && state_.config.ShowEarsetButton);
}

// Must be called after each change of a running flag. The timer is touched only when busy changes
// sides, so a second call while busy does not restart its interval.
void SwitcherController::updateBusy() {
  const bool busy = state_.running.userSwitch || state_.running.programStart || state_.running.modeRead;
  state_.busy = busy;
  if (busy && !state_.drainTimerRunning) {
    host_.setTimer(kResultDrainTimer, kResultDrainMillis);
    state_.drainTimerRunning = true;
  } else if (!busy && state_.drainTimerRunning) {
    host_.killTimer(kResultDrainTimer);
    state_.drainTimerRunning = false;
  }
}

// ---- hit testing and clicks ---------------------------------------------------

std::optional<uint8_t> SwitcherController::alphaAt(int32_t x, int32_t y) const {
  const Size size = windowSize();
  return themeSurfaceAlphaAt(state_.surfaces.get(), state_.mode, size.width, size.height, x, y);
}

intptr_t SwitcherController::onHitTest(int32_t screenX, int32_t screenY, std::optional<Rect> windowRect) const {
  if (!windowRect) return kHitClient;  // nowhere known: neither drag nor click
  // With the window at (100, 50), the screen point (130, 90) becomes (30, 40).
  const int32_t x = screenX - windowRect->x, y = screenY - windowRect->y;
  const std::optional<uint8_t> alpha = alphaAt(x, y);
  // A point without an alpha value is treated like a fully transparent one.
  if (!alpha || *alpha == 0) return kHitTransparent;
  // Faint pixels (alpha 1 to 23) are not part of the face: the system gives
  // their clicks to this window all the same, so they neither drag it nor
  // reach a control (onLButtonUp ignores them too).
  if (*alpha <= 23) return kHitClient;
  // Checked before the caption answer: on a caption the system starts a move, and the control
  // would not get its click.
  if (switcherControlAtFor(faceLayoutOf(state_), x, y) != 0) return kHitClient;
  if (state_.config.SwitcherPositionLocked) return kHitClient;
  // Answering caption lets the system drag the window by the face, with no drag code here.
  return kHitCaption;
}

void SwitcherController::onLButtonUp(int32_t x, int32_t y) {
  const std::optional<uint8_t> alpha = alphaAt(x, y);
  // The same limit as in onHitTest: alpha 23 is ignored, 24 counts.
  if (!alpha || *alpha <= 23) return;
  const int id = switcherControlAtFor(faceLayoutOf(state_), x, y);
  if (id != 0) onCommand(id);
}

// ---- commands ------------------------------------------------------------------

void SwitcherController::onCommand(int id) {
  switch (id) {
    case kSpeakerControl:
    case kHeadsetControl: {
      const std::string mode = id == kSpeakerControl ? "speaker" : "headset";
      // leaveStrandedPreview is asked only in preview mode, and it may leave the preview. While
      // the settings window is open, the click just shows the other picture; otherwise it goes on
      // to a real switch.
      if (state_.previewMode && !leaveStrandedPreview()) {
        state_.mode = mode;
        presentFace();
      } else {
        startUserSwitch(mode);
      }
      return;
    }
    case kEarsetControl:
      if (state_.previewMode && !leaveStrandedPreview()) {
        state_.mode = "earset";
        presentFace();
      } else if (state_.config.ShowEarsetButton) {
        startUserSwitch("earset");
      }
      return;
    case kSettingsControl: openSettings(); return;
    case kCloseControl:
      if (!state_.config.DisableSwitcherClose) host_.destroyWindow();
      return;
    case kLockControl: toggleLock(); return;
    default: return;
  }
}

void SwitcherController::openSettings() {
  core::appendDiagnosticLog("settings.open requested theme=%s", state_.themeName);
  Error e = host_.launchSelf("--settings");
  if (!e) {
    core::appendDiagnosticLog("settings.open process_started");
    return;
  }
  core::appendDiagnosticLog("settings.open launch_failed error=%q", e.text());
  setStatus("설정 실행 실패");
  host_.messageBox("설정 창을 열지 못했습니다.\n" + e.text(), true);
}

void SwitcherController::toggleLock() {
  Config& c = state_.config;
  const bool wasLocked = c.SwitcherPositionLocked;
  c.SwitcherPositionLocked = !wasLocked;
  if (wasLocked) {
    // Unlocked, the window stays where it is, whatever position it was given.
    if (std::optional<Rect> r = host_.liveWindowRect()) {
      c.SwitcherPosition = "custom";
      c.SwitcherX = r->x;
      c.SwitcherY = r->y;
    }
  }
  if (state_.previewMode) {
    // A previewed configuration is not saved: it goes back to the draft.
    (void)sharePreviewChange("switcher.preview lock_write_failed");
    presentFace();
    return;
  }
  if (Error e = store_.save(c)) {
    core::appendDiagnosticLog("switcher.position_lock save_failed error=%q", e.text());
    setStatus("잠금 저장 실패");
    return;
  }
  // Sent after the save, so that a settings window reading the configuration on this message finds
  // the new lock.
  host_.notifySettings(core::kMessageConfigChanged, 0);
  core::appendDiagnosticLog("switcher.position_lock changed locked=%t", c.SwitcherPositionLocked);
  presentFace();
}

// ---- moving ----------------------------------------------------------------------

void SwitcherController::onEnterSizeMove(std::optional<Rect> rect) { state_.moveStart = rect; }

void SwitcherController::onExitSizeMove(std::optional<Rect> rect) {
  // Taken and cleared before any return below, so that an old start cannot be compared with the
  // end of a later move.
  const std::optional<Rect> start = std::exchange(state_.moveStart, std::nullopt);
  if (state_.config.SwitcherPositionLocked || !rect) return;
  // A press and release without moving also runs the move loop: the window
  // has not moved, and its named position stays.
  if (start && start->x == rect->x && start->y == rect->y) return;
  Config& c = state_.config;
  // A move whose start is unknown also gets here and counts as a real one.
  c.SwitcherPosition = "custom";
  c.SwitcherX = rect->x;
  c.SwitcherY = rect->y;
  if (state_.previewMode) {
    if (sharePreviewChange("switcher.preview placement_write_failed")) {
      core::appendDiagnosticLog("switcher.preview placement_changed x=%d y=%d", c.SwitcherX, c.SwitcherY);
    }
    return;
  }
  // A failed save is only logged; the working configuration keeps the new position.
  if (Error e = store_.save(c)) core::appendDiagnosticLog("switcher.position save_failed error=%q", e.text());
}

// ---- workers -------------------------------------------------------------------

void SwitcherController::startUserSwitch(const std::string& mode) {
  cancelStartupGuard("manual_selection");
  if (state_.busy) {
    core::appendDiagnosticLog("switcher.apply ignored requested_mode=%s reason=operation_in_progress", mode);
    return;
  }
  // The switch's result shows the mode it leaves: no read after it.
  stopDefaultsSettle();
  state_.running.userSwitch = true;
  updateBusy();
  setModeButtonsEnabled(false);
  setStatus(kSwitchingText);
  core::appendDiagnosticLog("switcher.apply start requested_mode=%s", mode);

  std::shared_ptr<SwitcherChannel> channel = state_.channel;
  std::function<void(uint32_t)> post = host_.workerPoster();
  Error e = host_.startWorker([channel, post, body = workers_.userSwitch, mode] {
    channel->switchResults.put(body(mode));
    post(core::kMessageSwitchResult);
  });
  if (e) {
    takeSwitchResult(modes::SwitchResult{mode, "", e});
  }
}

void SwitcherController::startModeRead() {
  if (state_.busy) {
    state_.readPending = true;
    return;
  }
  state_.readPending = false;
  state_.running.modeRead = true;
  updateBusy();
  setModeButtonsEnabled(false);
  setStatus(modes::kModeReadRunningText);

  std::shared_ptr<SwitcherChannel> channel = state_.channel;
  std::function<void(uint32_t)> post = host_.workerPoster();
  Error e = host_.startWorker([channel, post, body = workers_.modeRead, config = state_.config] {
    channel->modeReads.put(body(config));
    post(core::kMessageModeReadResult);
  });
  if (e) {
    core::appendDiagnosticLog("switcher.mode_read start_failed error=%q", e.text());
    takeModeReadResult(modes::ModeReadResult{"", modes::kModeReadUnknownText});
  }
}

// ---- results -------------------------------------------------------------------

void SwitcherController::onSwitchResult() {
  // An empty queue is normal: the drain timer may have taken the result before its message
  // arrived.
  if (std::optional<modes::SwitchResult> r = state_.channel->switchResults.tryTake()) takeSwitchResult(*r);
}

void SwitcherController::onModeReadResult() {
  if (std::optional<modes::ModeReadResult> r = state_.channel->modeReads.tryTake()) takeModeReadResult(*r);
}

void SwitcherController::takeSwitchResult(const modes::SwitchResult& r) {
  state_.running.userSwitch = false;
  state_.running.programStart = false;
  updateBusy();
  if (!state_.busy) setModeButtonsEnabled(true);
  if (r.error) {
    // The line first: the box below waits for the user.
    core::appendDiagnosticLog("switcher.apply failed mode=%s error=%q", r.mode, r.error.text());
    setStatus(kSwitchFailedText);
    host_.messageBox(r.error.text(), true);
    startModeRead();
    return;
  }
  state_.mode = r.mode;
  core::appendDiagnosticLog("switcher.apply complete mode=%s", r.mode);
  setStatus(modeLabel(r.mode) + " 사용 중");
  if (r.startupGuard) {
    if (std::optional<modes::StartupGuardEffect> e = guard().start(*r.startupGuard, state_.previewMode)) {
      setStatus(e->status);
    }
  }
  startPendingRead();
}

void SwitcherController::takeModeReadResult(const modes::ModeReadResult& r) {
  state_.running.modeRead = false;
  updateBusy();
  if (!state_.busy) setModeButtonsEnabled(true);
  // The mode may be empty, as after a failed start; the mode shown before is then dropped too.
  state_.mode = r.mode;
  setStatus(r.text);
  startPendingRead();
}

void SwitcherController::startPendingRead() {
  // Called after a result has cleared its flag. Anything still running will lead here again when
  // it ends.
  if (state_.readPending && !state_.busy) startModeRead();
}

// ---- defaults changed elsewhere ----------------------------------------------

void SwitcherController::onDefaultsChanged() {
  // The changes of the switcher's own switch: its result presents the mode.
  if (state_.running.userSwitch || state_.running.programStart) return;
  // The guard watches the defaults itself and reports what it keeps.
  if (guard_ && guard_->active()) return;
  // Every further change restarts the wait (SetTimer of a running timer).
  host_.setTimer(kDefaultsSettleTimer, kDefaultsSettleMillis);
  state_.settleTimerRunning = true;
}

void SwitcherController::stopDefaultsSettle() {
  if (!state_.settleTimerRunning) return;
  host_.killTimer(kDefaultsSettleTimer);
  state_.settleTimerRunning = false;
}

// ---- configuration and closing ---------------------------------------------

void SwitcherController::onConfigChanged() {
  // The saved configuration must be back before the read starts, since the worker is given a copy
  // of the working one.
  leavePreview();
  startModeRead();
}

// ---- the preview -------------------------------------------------------------

void SwitcherController::leavePreview() {
  cancelStartupGuard("settings_change");
  state_.previewMode = false;
  // Loaded from the store, which drops whatever the draft had changed.
  applyPresentation(store_.load());
}

bool SwitcherController::leaveStrandedPreview() {
  // An open settings window still owns the draft, so nothing is changed.
  if (host_.settingsWindowOpen()) return false;
  // The settings window ended without leaving the preview (a crash or a
  // kill): nothing else would ever bring the saved configuration back.
  core::appendDiagnosticLog("switcher.preview stranded settings_window=none");
  // Cleared as well, so that a later preview does not pick up the abandoned draft.
  store_.clearPreview();
  leavePreview();
  return true;
}

bool SwitcherController::sharePreviewChange(const char* failureEvent) {
  // Written before the notice, so the settings window finds the new draft when the message comes.
  // A failed write sends no notice.
  if (Error e = store_.writePreview(state_.config)) {
    core::appendDiagnosticLog("%s error=%q", failureEvent, e.text());
    return false;
  }
  host_.notifySettings(core::kMessagePreviewStateChanged, 0);
  return true;
}

void SwitcherController::onPreview(uint64_t word, int64_t themeIndex) {
  cancelStartupGuard("preview");
  // The session is the whole draft; the word stands in when it cannot be read.
  Config shown = store_.readPreview().value_or(decodeSwitcherPreview(word, themeIndex, state_.config));
  state_.previewMode = true;
  applyPresentation(shown);
  core::appendDiagnosticLog("switcher.preview size=%s theme=%s", state_.config.SwitcherSize, state_.themeName);
  host_.restoreWindow();
  // The answer carries the sender's request number and goes out after the face was applied and the
  // window restored. A request of 0 gets no answer.
  if (const uint32_t request = core::unpackPreviewWord(word).request; request != 0) {
    host_.notifySettings(core::kMessagePreviewShown, request);
  }
}

void SwitcherController::onSetPositionLock(bool locked) {
  Config& c = state_.config;
  const bool wasLocked = c.SwitcherPositionLocked;
  c.SwitcherPositionLocked = locked;
  // Only a change from locked to unlocked fixes the position; being told the present state again
  // leaves a named position alone.
  if (wasLocked && !locked) {
    if (std::optional<Rect> r = host_.liveWindowRect()) {
      c.SwitcherPosition = "custom";
      c.SwitcherX = r->x;
      c.SwitcherY = r->y;
    }
  }
  // Outside a preview the change stays in the working configuration and is not written from here.
  if (state_.previewMode) (void)sharePreviewChange("switcher.preview lock_write_failed");
  presentFace();
}

// The option numbers are those of the settings window's check boxes. Any other number changes no
// setting.
void SwitcherController::onSetWindowOptions(uintptr_t option, bool on) {
  Config& c = state_.config;
  if (option == kAlwaysTopOption) c.SwitcherAlwaysTop = on;
  if (option == kCloseDisabledOption) c.DisableSwitcherClose = on;
  if (state_.previewMode) (void)sharePreviewChange("switcher.preview options_write_failed");
  if (option == kAlwaysTopOption) host_.setTopmost(on);
  if (option == kCloseDisabledOption) {
    // The close control exists exactly while closing is allowed.
    host_.setControls(controlPlaces());
    // Setting the controls is followed by their enabled state, as in onCreate.
    setModeButtonsEnabled(state_.modeButtonsEnabled);
    presentFace();
  }
}

void SwitcherController::onManualSelection() {
  cancelStartupGuard("manual_selection");
  // The label must not go on saying that the guard runs; the mode it names
  // is still the last one known here.
  const std::string_view tail = modes::kGuardRunningTail;
  // Cuts just the tail off, so the label before it stays; a status without that ending is not
  // touched.
  if (state_.status.ends_with(tail)) setStatus(state_.status.substr(0, state_.status.size() - tail.size()));
}

void SwitcherController::onGuardStatus() {
  if (!guard_) return;
  if (std::optional<modes::StartupGuardEffect> e = guard_->drain(state_.busy, state_.previewMode)) {
    if (!e->mode.empty()) state_.mode = e->mode;
    // setStatus presents the face with the new mode and text.
    setStatus(e->status);
  }
}

void SwitcherController::onClose() {
  if (state_.config.DisableSwitcherClose) return;
  cancelStartupGuard("close");
  // Destroying the window brings onDestroy, which stops the timer and ends the message loop.
  host_.destroyWindow();
}

void SwitcherController::onDestroy() {
  cancelStartupGuard("close");
  stopDefaultsSettle();
  if (state_.drainTimerRunning) {
    host_.killTimer(kResultDrainTimer);
    state_.drainTimerRunning = false;
  }
  host_.quit();
}

void SwitcherController::onTimer(uintptr_t id) {
  if (id == kDefaultsSettleTimer) {
    stopDefaultsSettle();
    core::appendDiagnosticLog("switcher.mode_read reason=defaults_changed busy=%t", state_.busy);
    // While a read runs it may have seen the defaults before the change:
    // startModeRead then reads once more after it.
    startModeRead();
    return;
  }
  if (id != kResultDrainTimer) return;
  onSwitchResult();
  onModeReadResult();
}

modes::StartupGuardController& SwitcherController::guard() {
  if (!guard_) {
    std::function<void(uint32_t)> post = host_.workerPoster();
    guard_ = std::make_unique<modes::StartupGuardController>(
        [post = std::move(post)] { post(core::kMessageGuardStatus); }, workers_.guardRuntime);
  }
  return *guard_;
}

void SwitcherController::cancelStartupGuard(const char* reason) {
  // Without a guard there is no decision whose generation could be stale.
  if (guard_) guard_->cancel(reason);
}

void SwitcherController::joinStartupGuard() {
  // A guard that was never made has no workers to wait for.
  if (guard_) guard_->join();
}

}  // namespace tonvari::switcher
