// The volume cards of page 0: the editor over the six volume rows and the two
// apply-when check boxes, its draft, and the reads of the actual levels.
#include "core/diagnostic_log.h"
#include "core/window_messages.h"
#include "settings_window/devices_page/devices_page.h"
#include "support/format.h"

namespace tonvari::settings_window {

namespace {

// These five map a row index to the control id of one kind. rowOf undoes the mapping by
// subtracting the base, so the ids of one kind must stay consecutive: base + 2 is row 2, while
// base + 6 is already outside and gives -1.
int trackID(int k) { return ids::volume(ids::kVolumeTrackBase, k); }
int editID(int k) { return ids::volume(ids::kVolumeEditBase, k); }
int keepID(int k) { return ids::volume(ids::kVolumeKeepBase, k); }
int muteID(int k) { return ids::volume(ids::kVolumeMuteBase, k); }
int actualID(int k) { return ids::volume(ids::kVolumeActualBase, k); }

// The row k of a control id in [base, base + 6), or -1.
int rowOf(int id, int base) { return id >= base && id < base + kVolumeRows ? id - base : -1; }

// Marks the program's own writes, for the window's notifications.
class Syncing {
 public:
  // While the flag is up, the handlers below return early, so a change notification caused by the
  // program's own write is not taken for a user edit. The old value is kept so that an inner guard
  // restores true, not false, when it ends inside an outer one.
  Syncing(bool& flag, int& writes) : flag_(flag), old_(flag), writes_(writes) {
    flag_ = true;
    ++writes_;
  }
  ~Syncing() {
    flag_ = old_;
    --writes_;
  }
  // A copy would run the destructor twice and lower the write count once too often.
  Syncing(const Syncing&) = delete;
  Syncing& operator=(const Syncing&) = delete;

 private:
  bool& flag_;
  bool old_;
  int& writes_;
};

}  // namespace

// Checks that all the controls exist before touching one, so a failure leaves editor_ as it was.
// editor_ must be set before the load at the end, which does nothing without it.
Error DevicesPage::createInlineVolumeControls() {
  for (int k = 0; k < kVolumeRows; ++k) {
    for (int id : {trackID(k), editID(k), keepID(k), muteID(k), actualID(k)}) {
      if (!view_.exists(id)) return Error("볼륨 슬라이더 생성 실패");
    }
  }
  editor_ = true;
  {
    Syncing guard(syncing_, state_.programWrites);
    for (int k = 0; k < kVolumeRows; ++k) {
      view_.setTrackRange(trackID(k), 0, 100);
      // Three characters are enough for the top of the slider range, 100.
      view_.setTextLimit(editID(k), 3);
      view_.comboReset(muteID(k));
      for (std::string_view label : mutePolicyLabels()) view_.comboAdd(muteID(k), std::string(label));
    }
  }
  loadInlineVolumeControls(state_.config.Volume);
  return Error();
}

// Without volumeDraft_, editorVolumeConfig falls back to the stored config even if
// volumeDraftChanged is still set.
void DevicesPage::forgetInlineVolumeEditor() {
  editor_ = false;
  editorDraft_.reset();
  volumeDraft_.reset();
}

// Collects the raw state, with the level still as text. Parsing and range errors are left to the
// callers' helpers, so half-typed input can be read here.
VolumeControlValues DevicesPage::volumeControlValues() const {
  VolumeControlValues v;
  for (int k = 0; k < kVolumeRows; ++k) {
    VolumeRowValues& row = v.rows[static_cast<size_t>(k)];
    row.text = view_.text(editID(k));
    row.track = view_.trackPos(trackID(k));
    row.keep = view_.checked(keepID(k));
    row.muteRow = view_.comboSelection(muteID(k));
  }
  v.applyOnStart = view_.checked(ids::kVolumeApplyOnStart);
  v.applyOnSwitch = view_.checked(ids::kVolumeApplyOnSwitch);
  return v;
}

void DevicesPage::writeVolumeControls(const VolumeControlValues& values) {
  for (int k = 0; k < kVolumeRows; ++k) {
    const VolumeRowValues& row = values.rows[static_cast<size_t>(k)];
    view_.setText(editID(k), row.text);
    view_.setTrackPos(trackID(k), row.track);
    view_.setChecked(keepID(k), row.keep);
    view_.comboSelect(muteID(k), row.muteRow);
  }
  view_.setChecked(ids::kVolumeApplyOnStart, values.applyOnStart);
  view_.setChecked(ids::kVolumeApplyOnSwitch, values.applyOnSwitch);
}

// Makes the given settings both the shown values and the base for later edits. The guard's block
// must close before the refresh, which returns at once while syncing_ is set.
void DevicesPage::loadInlineVolumeControls(const std::optional<VolumeSettings>& settings) {
  if (!editor_) return;
  {
    Syncing guard(syncing_, state_.programWrites);
    editorDraft_ = cloneVolumeSettings(settings);
    writeVolumeControls(volumeControlsFromSettings(settings));
  }
  refreshInlineVolumeEnabled();
}

// Builds new settings from the controls on top of editorDraft_. On an error both drafts keep the
// last values that were accepted, so bad text never reaches them.
Error DevicesPage::syncInlineVolumeDraft() {
  if (!editor_) return Error();
  Result<VolumeSettings> settings = volumeSettingsFromControls(editorDraft_, volumeControlValues());
  if (!settings.ok()) return settings.error();
  editorDraft_ = *settings;
  volumeDraft_ = *settings;
  // Only settings that differ in effect from the stored config count as a change. The flag is not
  // lowered here when the user goes back to the stored values; the draft then simply has the same
  // effect as the config.
  if (!sameVolumeEffect(*settings, state_.config.Volume)) {
    ++state_.editGeneration;
    state_.volumeDraftChanged = true;
  }
  return Error();
}

std::optional<VolumeSettings> DevicesPage::editorVolumeConfig() const {
  if (state_.volumeDraftChanged && volumeDraft_) return cloneVolumeSettings(volumeDraft_);
  return cloneVolumeSettings(state_.config.Volume);
}

// Invalid text in one row disables the apply and seat buttons for the whole page, because they
// depend on all rows together. A row's slider and edit box are off while its keep box is checked.
void DevicesPage::refreshInlineVolumeEnabled() {
  if (!editor_ || syncing_) return;
  const bool valid = readVolumeLevels(volumeControlValues()).ok();
  for (int k = 0; k < kVolumeRows; ++k) {
    const bool on = !state_.busy && !view_.checked(keepID(k));
    view_.setEnabled(trackID(k), on);
    view_.setEnabled(editID(k), on);
  }
  const bool canApply = valid && !state_.scanning && !state_.busy;
  for (int id : {ids::kApplySpeaker, ids::kApplyHeadset, ids::kApplyUsb, ids::kSaveSeat}) {
    if (view_.exists(id)) view_.setEnabled(id, canApply);
  }
  if (view_.exists(ids::kSaveStore)) {
    // A pending store save keeps this button usable even with invalid levels, but busy or a poll
    // in flight still disables it.
    view_.setEnabled(ids::kSaveStore, !state_.busy && !storePollInFlight() && (valid || state_.storeSavePending));
  }
}

// Runs after each user edit, valid or not. The generation can rise twice for one edit, here and in
// syncInlineVolumeDraft, so it tells that something changed, not how many edits there were. An
// error replaces the status text even during a pending store save; the plain draft notice does
// not.
void DevicesPage::volumeEdited() {
  ++state_.editGeneration;
  state_.draftChanged = true;
  if (Error e = syncInlineVolumeDraft()) {
    setStatus(e.text());
  } else if (!state_.storeSavePending) {
    setStatus(kVolumeDraftStatus);
  }
  refreshInlineVolumeEnabled();
  view_.invalidate();
}

// Copies the slider position into the edit box, so position 35 writes "35". The guard must end
// before volumeEdited, or the refresh of the enabled states would be skipped.
bool DevicesPage::onVolumeScroll(int trackbarID) {
  const int k = rowOf(trackbarID, ids::kVolumeTrackBase);
  if (!editor_ || syncing_ || state_.busy || k < 0) return false;
  {
    Syncing guard(syncing_, state_.programWrites);
    view_.setText(editID(k), std::to_string(view_.trackPos(trackbarID)));
  }
  volumeEdited();
  return true;
}

// Returns true only for a notification it has handled; the rest is left to the caller.
bool DevicesPage::onVolumeCommand(int id, int code) {
  if (!editor_ || syncing_ || state_.busy) return false;
  if (const int k = rowOf(id, ids::kVolumeEditBase); k >= 0) {
    if (code != notify::kEditChange) return false;
    // Text that does not parse, such as an empty box, leaves the slider where it was. volumeEdited
    // still runs, so the error is shown and the buttons follow.
    if (Result<int> n = parseVolumeNumber(view_.text(id)); n.ok()) {
      Syncing guard(syncing_, state_.programWrites);
      view_.setTrackPos(trackID(k), *n);
    }
    volumeEdited();
    return true;
  }
  const bool clicked = code == notify::kClicked;
  if ((rowOf(id, ids::kVolumeKeepBase) >= 0 || id == ids::kVolumeApplyOnStart || id == ids::kVolumeApplyOnSwitch) &&
      clicked) {
    volumeEdited();
    return true;
  }
  if (rowOf(id, ids::kVolumeMuteBase) >= 0 && code == notify::kSelChange) {
    volumeEdited();
    return true;
  }
  if ((id == ids::kSpeakerTest || id == ids::kMicrophoneTest) && clicked) {
    const std::string page(id == ids::kSpeakerTest ? kSoundPlaybackPage : kSoundRecordingPage);
    if (Error e = steps_.startSystemProgram(std::string(kSoundControlProgram), {page})) {
      setStatus("Windows 소리 도구 실행 실패: " + e.text());
    }
    return true;
  }
  if (id == ids::kOpenUserLog && clicked) {
    if (Error e = steps_.openUserLog()) setStatus("사용 로그를 열지 못했습니다: " + e.text());
    return true;
  }
  return false;
}

void DevicesPage::onDeviceComboChanged(int comboID) {
  if (isDeviceCombo(comboID)) refreshInlineVolumeActual();
}

// Starts a background read of the selected devices' levels. If request() yields no generation,
// nothing starts here; onVolumesRead starts another read when takeReadAgain() asks for it.
void DevicesPage::refreshInlineVolumeActual() {
  if (!editor_) return;
  const std::optional<uint64_t> generation = reads_.request();
  if (!generation) return;
  std::array<std::string, kVolumeRows> endpoints;
  // Each card fills two rows, output on the even one and input on the odd one: card 1 gives rows 2
  // and 3. A device that is not selected leaves its endpoint empty.
  for (size_t i = 0; i < 3; ++i) {
    const audio::ModeMapping m = mappingFromUI(kModeCards[i].mode);
    if (m.Output) endpoints[2 * i] = m.Output->ID;
    if (m.Input) endpoints[2 * i + 1] = m.Input->ID;
  }
  std::shared_ptr<SettingsChannel> channel = state_.channel;
  std::shared_ptr<std::atomic<bool>> running = reads_.running();
  WorkerPost post = workerPost();
  // The lambda captures copies and shared pointers instead of this, so the worker does not reach
  // into the page from its own thread.
  Error e = startCountedWorker(
      [channel, running, read = steps_.readEndpoint, endpoints, gen = *generation, post = std::move(post)] {
        const std::array<std::string, kVolumeRows> texts = actualVolumeTexts(endpoints, read);
        VolumeObservation o;
        o.generation = gen;
        for (size_t k = 0; k < texts.size(); ++k) o.values[k] = texts[k];
        // A full queue drops the observation; the message still tells the
        // window that this read is over.
        channel->volumeReads.tryPut(std::move(o));
        // Cleared before the message is posted, so the window's handler already finds the read
        // finished when it decides whether to start the next one.
        running->store(false);
        postUntilDelivered(post, core::kMessageVolumesRead, "volume_read");
      });
  // No worker means no message will arrive to end this read, so its state is reset here.
  if (e) {
    reads_.startFailed();
    core::appendDiagnosticLog("volume_read.start failed error=%q", e.text());
  }
}

bool DevicesPage::onVolumesRead() {
  if (!editor_) return false;
  // Every queued observation is taken; only one of the newest read is shown.
  std::optional<VolumeObservation> shown;
  while (std::optional<VolumeObservation> o = state_.channel->volumeReads.tryTake()) {
    // Results of an older read may belong to devices no longer selected. With generations 4 and 5
    // queued and 5 current, 4 is taken out and dropped.
    if (reads_.current(o->generation)) shown = std::move(o);
  }
  if (shown) {
    Syncing guard(syncing_, state_.programWrites);
    for (int k = 0; k < kVolumeRows; ++k) view_.setText(actualID(k), shown->values[k]);
  }
  // Done even when nothing was shown, since a dropped or outdated result must not hold up the
  // follow-up read.
  if (reads_.takeReadAgain()) refreshInlineVolumeActual();
  return true;
}

}  // namespace tonvari::settings_window
