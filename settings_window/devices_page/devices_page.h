#pragma once
// Page 0 of the settings window, "01  장치 · 볼륨": the device combos of the
// three mode cards filled from a background search, the apply buttons, and
// the volume cards with their "현재:" lines. One handler per message or
// command the window's controller passes on; it reads and writes the
// controls through the view, keeps its own page state and the shared draft
// and busy flags of SettingsState, and starts its workers through the view.
// The window thread alone calls it.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "audio/inventory.h"
#include "audio/volume.h"
#include "config/config.h"
#include "modes/mode_application.h"
#include "settings_window/devices_page/device_rows.h"
#include "settings_window/devices_page/device_scan.h"
#include "settings_window/devices_page/volume_editor.h"
#include "settings_window/devices_page/volume_reader.h"
#include "settings_window/frame/settings_controller.h"
#include "settings_window/frame/settings_state.h"
#include "settings_window/frame/settings_view.h"
#include "settings_window/shared/page_links.h"

namespace tonvari::settings_window {

// Status texts of the page (the search's own are the frame's, which shows
// them from creation on: kScanningStatus, kScanningCaption).
inline constexpr std::string_view kApplyingStatus = "장치와 볼륨을 적용하고 확인하는 중...";
inline constexpr std::string_view kVolumeDraftStatus =
    "장치·볼륨 편집 내용 변경 · 적용 또는 03 적용 · 저장 탭에서 확정하세요";
inline constexpr std::string_view kRescanCaption = "장치 다시 검색";

// The sound control panel's pages, started from the system folder.
inline constexpr std::string_view kSoundControlProgram = "control.exe";
inline constexpr std::string_view kSoundPlaybackPage = "mmsys.cpl,,0";
inline constexpr std::string_view kSoundRecordingPage = "mmsys.cpl,,1";

// What the page's workers and buttons call; every member has a real default
// (defaultDevicePageSteps): the timed scan, the clock and sleep, the mode
// apply pipeline, the endpoint state read, the 0x8053 to a running switcher,
// the system-folder start and the user log.
struct DevicePageSteps {
  std::function<audio::TimedScanResult()> enumerate;
  std::function<Time()> now;
  std::function<void(int64_t millis)> sleep;
  std::function<modes::ApplyResult(const std::string& mode, const AudioDevice* output, const AudioDevice* input,
                                   const Config& config)>
      apply;
  std::function<audio::EndpointAudioState(const std::string& endpointID)> readEndpoint;
  std::function<void()> signalManualSelection;
  std::function<Error(const std::string& program, const std::vector<std::string>& args)> startSystemProgram;
  std::function<Error()> openUserLog;
  // configLocationText of the state's configuration (the rule folder as its
  // load read it).
  std::function<std::string()> locationText;
};
DevicePageSteps defaultDevicePageSteps();

// Sends 0x8053 to a running switcher (bounded), so that its startup guard
// stops before the devices change; a failure is only logged.
void signalStartupGuardManualSelection();

// What the page reaches of the rest of the window: the window's busy model
// (null: the page's own over the state's controls, the three kept by role
// left alone), and the store buttons, which re-apply their rules after a
// search while a store save is pending and after an apply (none without the
// engine).
struct DevicePageLinks {
  WindowBusy* busy = nullptr;
  StoreButtons* store = &noStore();
};

class DevicesPage {
 public:
  DevicesPage(SettingsState& state, SettingsView& view, DevicePageSteps steps = defaultDevicePageSteps(),
              DevicePageLinks links = {});

  // ---- creation and destruction (WM_CREATE, WM_DESTROY) ------------------------
  // After the controls exist: the trackbars' range, the edits' limit, the
  // mute-policy rows, then the values of the configuration's volume settings.
  // A missing volume control is the error "볼륨 슬라이더 생성 실패".
  Error createInlineVolumeControls();
  // WM_DESTROY: the editor is forgotten; results still arriving change nothing.
  void forgetInlineVolumeEditor();
  bool editorExists() const { return editor_; }

  // ---- device search -------------------------------------------------------------
  // Starts a search unless one runs (204, after a store reload or a rule
  // loaded from the overview): beginDeviceScan, then showDeviceScan.
  void startDeviceRefresh();
  // The worker alone: marks `scanning`, writes "scan.start" and starts it; an
  // error when no thread could start. The window's creation calls it first,
  // before the controls exist, so that the search runs while they are made.
  Error beginDeviceScan();
  // The controls of a search begun with `begun`'s outcome: disabled with the
  // indicator while it runs, or the failure in the status.
  void showDeviceScan(const Error& begun);
  // 0x8001.
  void onScanResult();
  // Applies one search result.
  void populateDevices(const audio::DeviceScanResult& result);
  // Fills one combo from the snapshot.
  void populateCombo(int comboID, int flow, const AudioDevice* automatic, const DeviceSignature* saved,
                     std::string_view mode);
  // The controls a search disables; on: enabled again only where no
  // background operation runs (207 besides only without a running status
  // poll or a pending store save).
  void setScanControlsEnabled(bool on);
  void setScanIndicator(bool on);

  // ---- reading the choices ---------------------------------------------------
  // The selected row; no selection reads as row 0.
  int comboRow(int comboID) const;
  std::optional<AudioDevice> deviceFromCombo(int comboID) const;
  audio::ModeMapping mappingFromUI(std::string_view mode) const;
  // The signature a combo's row saves: none on the automatic row, the saved
  // one on the row of a saved device that is not connected.
  std::optional<DeviceSignature> signatureFromCombo(int comboID, std::string_view mode) const;
  // Writes the choices the user changed since the combos were filled into
  // the three mode profiles; every other signature stays as `config` has it.
  void saveProfilesFromUI(Config& config) const;
  // Whether a combo's row is another than the one its filling preselected
  // (false before a search filled it).
  bool choiceChanged(int comboID) const;
  // The combos' present rows become the saved ones (after a save, and when
  // the controls are refreshed from a configuration).
  void takeDeviceChoicesAsSaved();
  // The configuration an apply button uses: the state's configuration with
  // the volume draft and the profiles of the combos. The state's own stays.
  Config settingsApplyDraft() const;

  // ---- applying one mode ---------------------------------------------------------
  // 201, 202, 203 (ignored while busy).
  void onApplyButton(int id);
  // 0x8009.
  void onApplyResult();

  // ---- volume cards -----------------------------------------------------------------
  void loadInlineVolumeControls(const std::optional<VolumeSettings>& settings);
  // The controls into the volume draft; the error of a text that is not a
  // volume. The draft counts as changed only when it differs in effect from
  // the configuration's volume settings.
  Error syncInlineVolumeDraft();
  // The volume settings to save or apply.
  std::optional<VolumeSettings> editorVolumeConfig() const;
  void refreshInlineVolumeEnabled();
  // Reads the actual levels of the endpoints the combos stand for.
  void refreshInlineVolumeActual();
  // The inline volume messages; true when taken. WM_HSCROLL from a trackbar
  // 6200+k; WM_COMMAND of 6210-6235, 6300, 6301, 6310, 6311, 6320; 0x8055.
  bool onVolumeScroll(int trackbarID);
  bool onVolumeCommand(int id, int code);
  bool onVolumesRead();
  // CBN_SELCHANGE of a device combo: the "현재:" lines follow the choice.
  void onDeviceComboChanged(int comboID);

  // The values the volume controls show now.
  VolumeControlValues volumeControlValues() const;

  const DeviceSnapshot& snapshot() const { return snapshot_; }
  const std::vector<int>& comboRows(int comboID) const;
  const VolumeReadTracker& volumeReads() const { return reads_; }
  const std::optional<VolumeSettings>& volumeDraft() const { return volumeDraft_; }

 private:
  void writeText(int id, std::string_view text);
  void setStatus(std::string_view text);
  // A search's own status, below the confirmation it keeps (scanNotice).
  void setScanStatus(std::string_view text);
  void setBusy(bool busy);
  bool storePollInFlight() const;
  WorkerPost workerPost();
  void writeVolumeControls(const VolumeControlValues& values);
  // An edit of a volume control.
  void volumeEdited();

  SettingsState& state_;
  SettingsView& view_;
  DevicePageSteps steps_;
  DevicePageLinks links_;

  DeviceSnapshot snapshot_;
  std::map<int, std::vector<int>> comboRows_;
  std::map<int, int> filledRows_;                                   // the row each filling preselected
  std::map<int, std::optional<DeviceSignature>> filledSignatures_;  // the saved signature each filling was given

  bool editor_ = false;
  bool syncing_ = false;
  std::optional<VolumeSettings> editorDraft_;  // what the controls were loaded from, then each sync
  std::optional<VolumeSettings> volumeDraft_;  // the last successful sync
  VolumeReadTracker reads_;
};

}  // namespace tonvari::settings_window
