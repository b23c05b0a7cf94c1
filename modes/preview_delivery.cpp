#include "modes/preview_delivery.h"

#include <memory>
#include <utility>

#include "config/loading.h"
#include "config/preview_session.h"
#include "core/diagnostic_log.h"
#include "core/launch.h"
#include "core/preview_channel.h"
#include "core/window_messages.h"
#include "modes/startup_guard.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "support/worker.h"

namespace tonvari::modes {

namespace {

// The seams with every empty member replaced by the real step.
PreviewDeliverySeams withDefaults(const PreviewDeliverySeams& given) {
  PreviewDeliverySeams s = given;
  if (!s.loadSaved) s.loadSaved = [] { return loadConfig(); };
  if (!s.launchSelf) s.launchSelf = [](const std::string& a) { return core::launchSelf(a); };
  if (!s.startWorker) s.startWorker = [](std::function<void()> job) { return startThread(std::move(job)); };
  if (!s.sleep) s.sleep = [](int64_t ms) { platform::sleepMillis(ms); };
  return s;
}

template <size_t N>
std::string keyOr(const std::array<ConfigOption, N>& table, int index, std::string_view fallback) {
  if (index < 0 || index >= static_cast<int>(N)) return std::string(fallback);
  return std::string(table[static_cast<size_t>(index)].key);
}

// Posts the preview and brings the switcher up.
Error deliver(platform::WindowHandle switcher, uint64_t word, int64_t theme) {
  if (Error e = platform::postMessage(switcher, core::kMessagePreview, static_cast<uintptr_t>(word),
                                      static_cast<intptr_t>(theme))) {
    return core::previewDeliveryError(e);
  }
  platform::showWindowRestore(switcher);
  return Error();
}

}  // namespace

Result<PreviewDraft> buildPreviewDraft(const Config& saved, const PreviewControls& controls) {
  Result<int64_t> guard = parseStartupModeGuard(controls.guardSecondsText);
  if (!guard.ok()) return guard.error();
  PreviewDraft d;
  Config& c = d.config;
  c = saved;
  // A configuration that could not be read is shown like any other; the
  // draft built on it is a new one.
  c.loadError = Error();
  c.SwitcherSize = keyOr(sizeOptions, controls.sizeIndex, "small");
  c.SwitcherTheme = keyOr(themeOptions, controls.themeIndex, themeOptions[0].key);
  c.SwitcherPosition = keyOr(positionOptions, controls.positionIndex, "top-center");
  if (!controls.positionPicked) {
    if (std::optional<Config> session = readPreviewSession(); session && session->SwitcherPosition == "custom") {
      c.SwitcherPosition = "custom";
      c.SwitcherX = session->SwitcherX;
      c.SwitcherY = session->SwitcherY;
      d.positionCustom = true;
    }
  }
  c.SwitcherAlwaysTop = controls.alwaysTop;
  c.StartupMode = controls.startupMode;
  c.StartupModeGuardSeconds = *guard;
  c.ApplyOnStart = controls.applyOnStart;
  c.SwitcherPositionLocked = controls.positionLocked;
  c.DisableSwitcherClose = controls.closeDisabled;
  c.ShowEarsetButton = controls.earset;
  c.UserSpeakerMode = controls.speakerModeIndex == 1 ? "speaker" : controls.speakerModeIndex == 2 ? "usb" : "auto";
  d.config = normalizeConfig(std::move(c));
  return d;
}

Result<PreviewSent> notifySwitcherPreview(const PreviewControls& controls, PreviewRequests& requests,
                                          const PreviewDeliverySeams& given) {
  const PreviewDeliverySeams seams = withDefaults(given);
  Result<PreviewDraft> draft = buildPreviewDraft(seams.loadSaved(), controls);
  if (!draft.ok()) return draft.error();
  const Config& c = draft->config;
  if (Error e = writePreviewSession(c)) {
    core::appendDiagnosticLog("switcher.preview draft_write_failed error=%q", e.text());
    return e;
  }

  PreviewSent sent;
  sent.request = ++requests.last;
  sent.positionCustom = draft->positionCustom;
  sent.positionIndex = positionIndexOf(c.SwitcherPosition);
  // The word carries the draft's own indexes (each in its table), so that it
  // agrees with the session it stands in for.
  const uint64_t word = core::packPreviewWord(
      sizeIndexOf(c.SwitcherSize), sent.positionIndex, speakerModeIndexOf(c.UserSpeakerMode), c.ShowEarsetButton,
      c.SwitcherAlwaysTop, c.SwitcherPositionLocked, c.DisableSwitcherClose, sent.request);
  const int64_t theme = themeIndexOf(c.SwitcherTheme);

  if (platform::WindowHandle switcher = platform::findWindow(core::kSwitcherWindowClass)) {
    if (Error e = deliver(switcher, word, theme)) return e;
    return sent;
  }

  if (Error e = seams.launchSelf("--preview")) {
    core::appendDiagnosticLog("switcher.preview launch_failed error=%q", e.text());
    return e;
  }
  sent.started = true;
  // The worker only looks for the window and posts; it touches no state of
  // the settings window.
  auto sleep = seams.sleep;
  Error started = seams.startWorker([word, theme, sleep] {
    for (int look = 0; look < kPreviewTargetLooks; look++) {
      if (look > 0) sleep(kPreviewTargetPauseMillis);
      if (platform::WindowHandle switcher = platform::findWindow(core::kSwitcherWindowClass)) {
        if (Error e = deliver(switcher, word, theme)) {
          core::appendDiagnosticLog("switcher.preview delivery_failed error=%q", e.text());
        }
        return;
      }
    }
    core::appendDiagnosticLog("switcher.preview target_not_found");
  });
  if (started) {
    // The new switcher still reads the session when it starts.
    core::appendDiagnosticLog("switcher.preview delivery_failed error=%q", started.text());
  }
  return sent;
}

void notifySwitcherConfigChanged() {
  if (platform::WindowHandle switcher = platform::findWindow(core::kSwitcherWindowClass)) {
    (void)platform::postMessage(switcher, core::kMessageConfigChanged, 0, 0);
  }
}

void notifyCommittedSwitcherConfigChanged() {
  clearPreviewSession();
  notifySwitcherConfigChanged();
}

Result<int> settingsUnlockPosition(const PreviewDeliverySeams& given) {
  const PreviewDeliverySeams seams = withDefaults(given);
  Config c = readPreviewSession().value_or(seams.loadSaved());
  c.loadError = Error();
  c.SwitcherPositionLocked = false;
  c.SwitcherPosition = "custom";
  // The switcher is not DPI aware; the settings thread may be. Asked in its
  // own terms, the switcher's corner is the one it will be placed at.
  if (platform::WindowHandle switcher = platform::findWindow(core::kSwitcherWindowClass)) {
    if (std::optional<platform::WindowBounds> r = platform::liveWindowRect(switcher, true)) {
      c.SwitcherX = r->left;
      c.SwitcherY = r->top;
    }
  }
  if (Error e = writePreviewSession(c)) return e;
  const int row = positionIndexOf("custom");
  return row >= 0 ? row : 1;
}

}  // namespace tonvari::modes
