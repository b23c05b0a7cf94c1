/*
 * Drives the devices page: it searches for devices, fills the six combos, reads the choices back
 * and applies one mode. Search and apply each run on a worker that puts its result into the shared
 * channel and then posts a message, whose handler takes the result and updates the controls. The
 * snapshot, the row tables and the preselected rows are replaced together after a successful
 * search, and all reading of choices depends on them matching. The scanning and busy flags in the
 * shared state decide which controls are enabled, so they must be set before the controls are
 * refreshed.
 */
#include "settings_window/devices_page/devices_page.h"

#include <chrono>

#include "audio/signatures.h"
#include "config/config_source.h"
#include "core/diagnostic_log.h"
#include "core/window_messages.h"
#include "diagnostics/descriptions.h"
#include "diagnostics/readable_log.h"
#include "platform/shell_open.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "settings_window/frame/status_text.h"
#include "support/format.h"
#include "support/strings.h"

namespace tonvari::settings_window {

namespace {

// The controls a search disables, in the order they are enabled again.
constexpr int kScanControls[] = {ids::kSpeakerOutput, ids::kSpeakerInput, ids::kHeadsetOutput, ids::kHeadsetInput,
                                 ids::kUsbOutput,     ids::kUsbInput,     ids::kApplySpeaker,  ids::kApplyHeadset,
                                 ids::kApplyUsb,      ids::kRescan,       ids::kSaveSeat,      ids::kReloadStore};

// The cast truncates: 1,999,999 ns gives 1 ms.
int64_t wholeMillis(std::chrono::nanoseconds d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

}  // namespace

// Tells the switcher window that the user has chosen by hand. Without such a window there is
// nothing to tell, and a failed send is only logged, so the apply that follows goes ahead either
// way. The timeout keeps an unresponsive switcher from blocking the caller for good.
void signalStartupGuardManualSelection() {
  const platform::WindowHandle switcher = platform::findWindow(core::kSwitcherWindowClass);
  if (switcher == 0) return;
  Result<intptr_t> sent = platform::sendMessageTimeout(switcher, core::kMessageManualSelection, 0, 0,
                                                       modes::kManualSelectionTimeoutMs);
  if (!sent.ok()) core::appendDiagnosticLog("mode.manual_selection signal_failed error=%q", sent.error().text());
}

DevicePageSteps defaultDevicePageSteps() {
  DevicePageSteps s;
  s.enumerate = audio::enumerateAudioDevicesTimed;
  s.now = platform::now;
  s.sleep = platform::sleepMillis;
  // Trigger and source are fixed here, so an apply through this step is recorded as a manual one
  // from the settings button.
  s.apply = [](const std::string& mode, const AudioDevice* output, const AudioDevice* input, const Config& config) {
    return modes::applyConfiguredMapping(mode, output, input, audio::VolumeTrigger::manualOrAgent,
                                         "settings_apply_button", config);
  };
  s.readEndpoint = audio::readEndpointAudioState;
  s.signalManualSelection = signalStartupGuardManualSelection;
  s.startSystemProgram = platform::startSystemProgram;
  s.openUserLog = diagnostics::openAudioUserLog;
  return s;
}

DevicesPage::DevicesPage(SettingsState& state, SettingsView& view, DevicePageSteps steps, DevicePageLinks links)
    : state_(state), view_(view), steps_(std::move(steps)), links_(links) {
  // A caller may supply just the steps it wants to replace; each empty one gets its real default.
  const DevicePageSteps real = defaultDevicePageSteps();
  if (!steps_.enumerate) steps_.enumerate = real.enumerate;
  if (!steps_.now) steps_.now = real.now;
  if (!steps_.sleep) steps_.sleep = real.sleep;
  if (!steps_.apply) steps_.apply = real.apply;
  if (!steps_.readEndpoint) steps_.readEndpoint = real.readEndpoint;
  if (!steps_.signalManualSelection) steps_.signalManualSelection = real.signalManualSelection;
  if (!steps_.startSystemProgram) steps_.startSystemProgram = real.startSystemProgram;
  if (!steps_.openUserLog) steps_.openUserLog = real.openUserLog;
  // This default needs the page's state, so it is not among the general ones. It reads the
  // configuration at each call and captures this object, to which the function stays bound.
  if (!steps_.locationText) steps_.locationText = [this] { return configLocationText(state_.config); };
}

// The guard is a counter rather than a flag, so a write nested in another does not end the outer
// one's protection.
void DevicesPage::writeText(int id, std::string_view text) {
  // The program's own writes: the notifications they raise are no edits.
  ++state_.programWrites;
  view_.setText(id, std::string(text));
  --state_.programWrites;
}

void DevicesPage::setStatus(std::string_view text) {
  ++state_.programWrites;
  showStatus(view_, text);
  --state_.programWrites;
}

// Puts a waiting notice on a line of its own above the scan text. The notice stays through the
// searching status and is cleared once the search has ended or failed to start.
void DevicesPage::setScanStatus(std::string_view text) {
  if (state_.scanNotice.empty()) {
    setStatus(text);
    return;
  }
  setStatus(state_.scanNotice + "\r\n" + std::string(text));
}

// With a busy link the work is left to it. Otherwise the flag is set here and the controls are
// switched directly, except those whose table entry is marked as owned.
void DevicesPage::setBusy(bool busy) {
  if (links_.busy != nullptr) {
    links_.busy->setBusy(busy, BusyWork::deviceApply);
    return;
  }
  state_.busy = busy;
  for (int id : state_.controls) {
    const ControlEntry* entry = findControl(id);
    if (entry != nullptr && entry->owned) continue;
    view_.setEnabled(id, !busy);
  }
}

// The sleep step is copied in, so the worker does not reach back into the page for it.
WorkerPost DevicesPage::workerPost() {
  SettingsView::CheckedPoster poster = view_.checkedWorkerPoster();
  return WorkerPost{std::move(poster.post), std::move(poster.windowExists), steps_.sleep};
}

// ---- device search -------------------------------------------------------------

void DevicesPage::startDeviceRefresh() {
  // One search at a time: the flag is lowered when a result is shown or when the worker could not
  // start.
  if (state_.scanning) {
    core::appendDiagnosticLog("scan.request ignored reason=already_in_progress");
    return;
  }
  showDeviceScan(beginDeviceScan());
}

Error DevicesPage::beginDeviceScan() {
  state_.scanning = true;
  core::appendDiagnosticLog("scan.start");
  // The worker gets its own share of the channel and copies of the steps, not a pointer to the
  // page, so the queue stays alive for as long as the worker needs it.
  std::shared_ptr<SettingsChannel> channel = state_.channel;
  ScanSteps scan{steps_.enumerate, steps_.now, steps_.sleep};
  WorkerPost post = workerPost();
  Error e = view_.startWorker([channel, scan = std::move(scan), post = std::move(post)] {
    deliverScanResult(channel->scanResults, runDeviceScan(scan), post);
  });
  // Without a worker no result will come to lower the flag, and later requests would be ignored.
  if (e) state_.scanning = false;
  return e;
}

void DevicesPage::showDeviceScan(const Error& begun) {
  if (!begun) {
    setScanControlsEnabled(false);
    setScanIndicator(true);
    writeText(ids::kLocationText, steps_.locationText());
    setScanStatus(kScanningStatus);
    return;
  }
  // No search runs: the controls must not wait for one.
  setScanIndicator(false);
  // This has an effect only because beginDeviceScan has already lowered the scanning flag on
  // failure.
  setScanControlsEnabled(true);
  setScanStatus("검색 실패: " + begun.text());
  state_.scanNotice.clear();
  core::appendDiagnosticLog("scan.ui failed error=%q", begun.text());
}

void DevicesPage::onScanResult() {
  // The message carries no data, so the result is taken from the queue, without waiting on the
  // window's thread.
  std::optional<audio::DeviceScanResult> r = state_.channel->scanResults.tryTake();
  if (!r) {
    core::appendDiagnosticLog("scan.ui message_without_result");
    return;
  }
  populateDevices(*r);
}

void DevicesPage::populateDevices(const audio::DeviceScanResult& result) {
  // Lowered first, because setScanControlsEnabled keeps everything disabled while it is set.
  state_.scanning = false;
  setScanIndicator(false);
  setScanControlsEnabled(true);
  // On an error the snapshot and the combos keep the previous search's contents, so the old rows
  // still index the old devices.
  if (result.Err) {
    setScanStatus("검색 실패: " + result.Err.text());
    core::appendDiagnosticLog("scan.ui failed error=%q", result.Err.text());
  } else {
    // Must be replaced before the combos are filled, since populateCombo reads the snapshot.
    snapshot_.devices = result.Devices;
    snapshot_.automatic = result.Auto;
    const Time t2 = steps_.now();
    for (const ModeCard& card : kModeCards) {
      const std::string mode(card.mode);
      auto it = state_.config.Profiles.find(mode);
      // A mode without a profile counts as having no saved signature, so its automatic rows are
      // preselected.
      const Profile* profile = it == state_.config.Profiles.end() ? nullptr : &it->second;
      const std::optional<AudioDevice>& autoOut = automaticDevice(snapshot_.automatic, mode, kFlowOutput);
      const std::optional<AudioDevice>& autoIn = automaticDevice(snapshot_.automatic, mode, kFlowInput);
      populateCombo(card.outputCombo, kFlowOutput, audio::orNull(autoOut),
                    profile ? audio::orNull(profile->Output) : nullptr, mode);
      populateCombo(card.inputCombo, kFlowInput, audio::orNull(autoIn),
                    profile ? audio::orNull(profile->Input) : nullptr, mode);
    }
    const int64_t populateMs = millisBetween(t2, steps_.now());
    const int devices = static_cast<int>(snapshot_.devices.size());
    // The time shown is the enumeration alone: a scan of 50 ms reads 50 ms, although the search
    // indicator stayed for 400.
    setScanStatus(format("장치 %d개 검색 완료 (%dms) · 자동 판별이 다르면 직접 선택한 뒤 이 PC에 저장하세요.", devices,
                         wholeMillis(result.Timings.Enumerate)));
    writeText(ids::kLocationText, steps_.locationText());
    core::appendDiagnosticLog(
        "scan.complete enumerate_ms=%d property_read_ms=%d cfgmgr_usb_ancestry_ms=%d classify_ms=%d "
        "combo_populate_ms=%d devices=%d",
        wholeMillis(result.Timings.Enumerate), wholeMillis(result.Timings.PropertyRead),
        wholeMillis(result.Timings.USBAncestry), wholeMillis(result.Timings.Classify), populateMs, devices);
    refreshInlineVolumeActual();
  }
  state_.scanNotice.clear();
  // The text of a pending save is written last, so it replaces the scan status just shown.
  if (state_.storeSavePending && !state_.storePendingText.empty()) {
    setStatus(state_.storePendingText);
    links_.store->updateStoreSaveButtons();
  }
}

// Refills one combo and records what it was filled with. Row table, preselected row and saved
// signature are the baseline against which choiceChanged and signatureFromCombo later read the
// user's choice.
void DevicesPage::populateCombo(int comboID, int flow, const AudioDevice* automatic, const DeviceSignature* saved,
                                std::string_view mode) {
  ComboFill fill = fillDeviceCombo(snapshot_, flow, automatic, saved, mode);
  view_.comboReset(comboID);
  for (const std::string& text : fill.texts) view_.comboAdd(comboID, text);
  view_.comboFitList(comboID);
  comboRows_[comboID] = std::move(fill.rows);
  filledRows_[comboID] = fill.selected;
  // A copy is kept so that the absent row can give the signature back in full, not just the hint
  // shown in its text.
  filledSignatures_[comboID] = saved != nullptr ? std::optional<DeviceSignature>(*saved) : std::nullopt;
  view_.comboSelect(comboID, fill.selected);
}

void DevicesPage::setScanControlsEnabled(bool on) {
  // Passing true is only a request: a running search or an apply still keeps the controls off.
  const bool enable = on && !state_.scanning && !state_.busy;
  // The reload waits besides for a running status poll and a pending save.
  const bool reload = enable && !storePollInFlight() && !state_.storeSavePending;
  for (int id : kScanControls) {
    // Controls that have not been created are skipped.
    if (view_.exists(id)) view_.setEnabled(id, id == ids::kReloadStore ? reload : enable);
  }
  refreshInlineVolumeEnabled();
}

bool DevicesPage::storePollInFlight() const { return links_.store->storePollInFlight(); }

void DevicesPage::setScanIndicator(bool on) {
  if (!view_.exists(ids::kScanProgress)) return;
  if (on) {
    writeText(ids::kRescan, kScanningCaption);
    // The bar becomes visible only while page 0 is shown, but the marquee and the button caption
    // change on any page.
    if (state_.currentPage == 0) view_.setVisible(ids::kScanProgress, true);
    view_.setMarquee(ids::kScanProgress, true);
  } else {
    view_.setMarquee(ids::kScanProgress, false);
    view_.setVisible(ids::kScanProgress, false);
    writeText(ids::kRescan, kRescanCaption);
  }
}

// ---- reading the choices ---------------------------------------------------

const std::vector<int>& DevicesPage::comboRows(int comboID) const {
  // A static empty table, because a reference is returned; it serves a combo that no search has
  // filled yet.
  static const std::vector<int> none;
  auto it = comboRows_.find(comboID);
  return it == comboRows_.end() ? none : it->second;
}

int DevicesPage::comboRow(int comboID) const {
  const int row = view_.comboSelection(comboID);
  // A combo without a selection reads as row 0, the automatic choice.
  return row < 0 ? 0 : row;
}

std::optional<AudioDevice> DevicesPage::deviceFromCombo(int comboID) const {
  return deviceForRow(snapshot_, comboRows(comboID), comboRow(comboID));
}

// Reads both combos of a mode into the devices to apply. The card's own mode is passed on, so an
// unknown mode is treated as the speaker's throughout.
audio::ModeMapping DevicesPage::mappingFromUI(std::string_view mode) const {
  const ModeCard& card = modeCard(mode);
  audio::ModeMapping m;
  m.Output = chosenOrAutomatic(snapshot_, comboRows(card.outputCombo), comboRow(card.outputCombo), card.mode,
                               kFlowOutput);
  m.Input = chosenOrAutomatic(snapshot_, comboRows(card.inputCombo), comboRow(card.inputCombo), card.mode, kFlowInput);
  return m;
}

std::optional<DeviceSignature> DevicesPage::signatureFromCombo(int comboID, std::string_view mode) const {
  const std::vector<int>& rows = comboRows(comboID);
  const int row = comboRow(comboID);
  // The row of a saved device that is not connected stands for the saved signature.
  if (row < static_cast<int>(rows.size()) && rows[static_cast<size_t>(row)] == kSavedAbsentRow) {
    auto it = filledSignatures_.find(comboID);
    return it == filledSignatures_.end() ? std::nullopt : it->second;
  }
  return signatureForRow(snapshot_, rows, row, mode);
}

// Compares with the row preselected at the last fill. A combo never filled counts as unchanged,
// and so does one the user changed and then set back.
bool DevicesPage::choiceChanged(int comboID) const {
  auto it = filledRows_.find(comboID);
  return it != filledRows_.end() && comboRow(comboID) != it->second;
}

void DevicesPage::takeDeviceChoicesAsSaved() {
  // Moves the baseline to the current rows, after which no combo counts as changed until another
  // row is picked.
  for (auto& [combo, row] : filledRows_) row = comboRow(combo);
}

void DevicesPage::saveProfilesFromUI(Config& config) const {
  // Only a choice the user changed is written: what a combo preselected
  // stands for the saved signature, which stays as it was (also one whose
  // device is unplugged now, and every one while no search has filled the
  // combos).
  for (const ModeCard& card : kModeCards) {
    for (int combo : {card.outputCombo, card.inputCombo}) {
      if (!choiceChanged(combo)) continue;
      // Creates the profile if the mode has none, which is why it comes after the check: untouched
      // modes add no empty profile. Going back to the automatic row stores no signature and so
      // clears the saved one.
      Profile& p = config.Profiles[std::string(card.mode)];
      (combo == card.outputCombo ? p.Output : p.Input) = signatureFromCombo(combo, card.mode);
    }
  }
}

Config DevicesPage::settingsApplyDraft() const {
  // Works on a copy, so the edits reach the apply without changing the shared configuration.
  Config c = state_.config;
  c.Volume = editorVolumeConfig();
  saveProfilesFromUI(c);
  return c;
}

// ---- applying one mode ---------------------------------------------------------

void DevicesPage::onApplyButton(int id) {
  const ModeCard* card = cardOfApplyButton(id);
  // A second click during an apply is dropped here, before the switcher is signalled again.
  if (card == nullptr || state_.busy) return;
  steps_.signalManualSelection();
  // Runs before the draft is built, which reads the volume editor. An error ends the apply while
  // the controls are still enabled, so there is no busy state to undo.
  if (Error e = syncInlineVolumeDraft()) {
    setStatus(e.text());
    return;
  }
  const Config config = settingsApplyDraft();
  const std::string mode(card->mode);
  const audio::ModeMapping mapping = mappingFromUI(mode);

  json::Value fields = json::Value::object();
  fields.set("mode", mode);
  fields.set("selected_output", diagnostics::audioResolvedDevice(audio::mappingOutput(mapping)));
  fields.set("selected_input", diagnostics::audioResolvedDevice(audio::mappingInput(mapping)));
  fields.set("selection_source", "settings_controls");
  core::audioDiagnosticRecord("app.ui_selection", 0, steps_.now(), fields);

  // Set before the worker starts, so that the result handler finds a busy state to lift.
  setBusy(true);
  setStatus(kApplyingStatus);
  std::shared_ptr<SettingsChannel> channel = state_.channel;
  WorkerPost post = workerPost();
  // Mode, mapping and configuration are captured by value, because the worker can outlast this
  // call and the combos may be refilled meanwhile.
  Error e = view_.startWorker([channel, apply = steps_.apply, mode, mapping, config, post = std::move(post)] {
    modes::ApplyResult r = apply(mode, audio::mappingOutput(mapping), audio::mappingInput(mapping), config);
    // Queued ahead of the message, as the handler gives up when it finds no result.
    channel->applyResults.put(OperationResult{std::move(r.text), std::move(r.error)});
    postUntilDelivered(post, core::kMessageApplyResult, "apply");
  });
  if (!e) return;
  // Nothing runs: hand the failure over as the result of the apply.
  channel->applyResults.tryPut(OperationResult{"", e});
  // Called directly, since no worker is left to post the message; it lifts the busy state set
  // above.
  onApplyResult();
}

void DevicesPage::onApplyResult() {
  std::optional<OperationResult> r = state_.channel->applyResults.tryTake();
  // A message without a result changes nothing, not even the busy state.
  if (!r) return;
  // Comes first because it may enable controls broadly; the steps after it switch off again those
  // that have to wait for something else.
  setBusy(false);
  // The controls a search keeps off stay off while it runs.
  if (state_.scanning) setScanControlsEnabled(false);
  // The store buttons keep their own rules (a poll may still be running).
  links_.store->updateStoreSaveButtons();
  if (r->error) {
    setStatus("적용 확인 필요: " + r->error.text());
    view_.messageBox(r->error.text(), true);
  } else {
    // The status gets a single line: "A\r\nB" becomes "A | B".
    setStatus(replaceAll(r->text, "\r\n", " | "));
  }
  refreshInlineVolumeEnabled();
  // Runs after a failure too, not only when the apply succeeded.
  refreshInlineVolumeActual();
}

}  // namespace tonvari::settings_window
