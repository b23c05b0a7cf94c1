#pragma once
// Every control of the settings window: its identifier, its window class and
// style, its caption, the logical box it is created at (96-DPI units) and the
// pages that show it. The identifiers are grouped by page; the three
// controls the window keeps by role (the status log, the location text and
// the scan progress bar) have identifiers of their own too, so that every
// control is reached the same way.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "config/config.h"

namespace tonvari::settings_window {

// ---- identifiers ---------------------------------------------------------------
namespace ids {
// The page buttons, always shown.
inline constexpr int kPageDevices = 321;   // "01  장치 · 볼륨"
inline constexpr int kPageSwitcher = 322;  // "02  전환 창"
inline constexpr int kPageSave = 323;      // "03  적용 · 저장"

// Page 0: the device combos and apply buttons of the three modes.
inline constexpr int kSpeakerOutput = 110;
inline constexpr int kSpeakerInput = 111;
inline constexpr int kHeadsetOutput = 120;
inline constexpr int kHeadsetInput = 121;
inline constexpr int kUsbOutput = 130;
inline constexpr int kUsbInput = 131;
inline constexpr int kApplySpeaker = 201;
inline constexpr int kApplyHeadset = 202;
inline constexpr int kApplyUsb = 203;
inline constexpr int kRescan = 204;
// Page 0: the volume controls, k = 2 × mode + direction (0..5).
inline constexpr int kVolumeTrackBase = 6200;   // trackbar 0..100
inline constexpr int kVolumeEditBase = 6210;    // percent edit
inline constexpr int kVolumeKeepBase = 6220;    // "변경 안 함" check box
inline constexpr int kVolumeMuteBase = 6230;    // mute-policy combo
inline constexpr int kVolumeActualBase = 6240;  // "현재: …" static
inline constexpr int kVolumeApplyOnStart = 6300;
inline constexpr int kVolumeApplyOnSwitch = 6301;
inline constexpr int kSpeakerTest = 6310;
inline constexpr int kMicrophoneTest = 6311;
inline constexpr int kOpenUserLog = 6320;

// Page 1: the switcher.
inline constexpr int kApplyOnStart = 301;
inline constexpr int kStartSpeaker = 302;
inline constexpr int kStartHeadset = 303;
inline constexpr int kStartUsb = 304;
inline constexpr int kPosition = 306;
inline constexpr int kAlwaysTop = 307;
inline constexpr int kPreview = 309;
inline constexpr int kUserSpeaker = 310;
inline constexpr int kSize = 311;
inline constexpr int kTheme = 312;
inline constexpr int kDisableClose = 313;
inline constexpr int kPositionLocked = 315;
inline constexpr int kShowEarset = 320;
inline constexpr int kGuardSeconds = 327;
inline constexpr int kGuardLabel = 328;

// Page 2: scope and saving.
inline constexpr int kPerSeat = 314;
inline constexpr int kScope = 316;
inline constexpr int kTargets = 317;
inline constexpr int kRuleButton = 318;
inline constexpr int kRuleOverview = 319;
inline constexpr int kSaveSeat = 205;
inline constexpr int kSaveStore = 206;    // only with the store engine
inline constexpr int kReloadStore = 207;  // only with the store engine

// The controls the window keeps by role.
inline constexpr int kStatusLog = 1001;     // pages 0 and 2
inline constexpr int kLocationText = 1002;  // page 2
inline constexpr int kScanProgress = 1003;  // page 0, while a scan runs

// The six identifiers of one volume control kind.
inline constexpr int volume(int base, int k) { return base + k; }
}  // namespace ids

// ---- classes and styles ------------------------------------------------------------
enum class ControlClass : uint8_t { button, comboBox, edit, staticText, trackbar, progress };

// The window class name of a control class ("BUTTON", "msctls_trackbar32", …).
std::string_view windowClassName(ControlClass c);

// Style bits, as the system defines them (the portable code cannot include
// the system headers).
namespace style {
inline constexpr uint32_t kTabStop = 0x00010000;  // WS_TABSTOP
inline constexpr uint32_t kGroup = 0x00020000;    // WS_GROUP
inline constexpr uint32_t kHScroll = 0x00100000;  // WS_HSCROLL
inline constexpr uint32_t kVScroll = 0x00200000;  // WS_VSCROLL
inline constexpr uint32_t kBorder = 0x00800000;   // WS_BORDER
inline constexpr uint32_t kAutoCheckBox = 0x3;    // BS_AUTOCHECKBOX
inline constexpr uint32_t kAutoRadio = 0x9;       // BS_AUTORADIOBUTTON
inline constexpr uint32_t kOwnerDraw = 0xB;       // BS_OWNERDRAW
inline constexpr uint32_t kDropDownList = 0x3;    // CBS_DROPDOWNLIST
inline constexpr uint32_t kEditRight = 0x2;       // ES_RIGHT
inline constexpr uint32_t kMultiLine = 0x4;       // ES_MULTILINE
inline constexpr uint32_t kAutoVScroll = 0x40;    // ES_AUTOVSCROLL
inline constexpr uint32_t kAutoHScroll = 0x80;    // ES_AUTOHSCROLL
inline constexpr uint32_t kReadOnly = 0x800;      // ES_READONLY
inline constexpr uint32_t kNumber = 0x2000;       // ES_NUMBER
inline constexpr uint32_t kTrackNoTicks = 0x10;   // TBS_NOTICKS
inline constexpr uint32_t kMarquee = 0x8;         // PBS_MARQUEE
}  // namespace style

// Notification codes of WM_COMMAND's high word.
namespace notify {
inline constexpr int kClicked = 0;         // BN_CLICKED
inline constexpr int kSelChange = 1;       // CBN_SELCHANGE
inline constexpr int kEditChange = 0x300;  // EN_CHANGE
}  // namespace notify

// A logical box: x, y, width, height in 96-DPI units.
struct Box {
  int32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Box&) const = default;
};

// Page membership bits.
inline constexpr uint8_t kPage0 = 1, kPage1 = 2, kPage2 = 4, kAllPages = 7;
inline constexpr uint8_t pageBit(int page) { return static_cast<uint8_t>(1u << page); }

struct ControlEntry {
  int id = 0;
  ControlClass cls = ControlClass::button;
  uint32_t style = 0;  // without WS_CHILD and WS_VISIBLE, which every control gets
  std::string_view caption;
  Box box;                  // where it is created; each page's layout places it again
  uint8_t pages = 0;        // the pages that show it (kAllPages: the page buttons)
  bool engineOnly = false;  // exists only when the store engine is installed
  bool owned = false;       // kept by role (status, location, progress): never disabled while busy
};

// Every control in creation order (Tab follows the screen instead: tab_order.h). With
// `engineAvailable` false the two store buttons are left out.
std::vector<ControlEntry> settingsControls(bool engineAvailable);
// The description of one control, or null for an unknown id.
const ControlEntry* findControl(int id);

// The ids a page shows (outside 0..2 counts as 0), without the three
// controls kept by role, in creation order; the store buttons only with the
// engine.
std::vector<int> settingsTabControls(int page, bool engineAvailable);

// The rows of the three switcher-option combos: the stored key and its label
// (the configuration's tables).
using OptionRow = ConfigOption;
std::span<const OptionRow> positionOptions();
std::span<const OptionRow> sizeOptions();
std::span<const OptionRow> themeOptions();
// The row of `key` in `rows`, or `fallback` when it is not there.
int optionRow(std::span<const OptionRow> rows, std::string_view key, int fallback);
// The labels of the user-speaker combo (310), of the scope combo (316) and of
// the mute-policy combos (6230+k).
std::span<const std::string_view> userSpeakerLabels();
std::span<const std::string_view> scopeLabels();
std::span<const std::string_view> mutePolicyLabels();

// The mode names behind the page-0 cards, and their labels.
inline constexpr std::string_view kCardModes[3] = {"speaker", "headset", "usb"};
inline constexpr std::string_view kCardLabels[3] = {"일반 스피커", "헤드셋", "USB 스피커"};

}  // namespace tonvari::settings_window
