#pragma once
// The window classes of the program and its private window messages. The
// switcher and the settings window find each other by class; every message
// number is absolute (WM_APP is 0x8000).

#include <cstdint>
#include <string_view>

namespace tonvari::core {

// ---- window classes ---------------------------------------------------------
inline constexpr std::string_view kSwitcherWindowClass = "TonvariDockV1";
inline constexpr std::string_view kSettingsWindowClass = "TonvariWindowV2";
inline constexpr std::string_view kRuleOverviewWindowClass = "TonvariRuleOverviewV1";

// ---- private messages -------------------------------------------------------
inline constexpr uint32_t kWindowMessageBase = 0x8000;  // WM_APP

// Settings window: a device scan result is queued.
inline constexpr uint32_t kMessageScanResult = 0x8001;  // WM_APP+1
// Switcher: a switch result is queued (its own workers).
inline constexpr uint32_t kMessageSwitchResult = 0x8002;  // WM_APP+2
// Either window: the saved configuration changed; reload it.
inline constexpr uint32_t kMessageConfigChanged = 0x8003;  // WM_APP+3
// Settings -> switcher: show a preview (wParam the packed word, lParam the theme index).
inline constexpr uint32_t kMessagePreview = 0x8004;  // WM_APP+4
// Settings window: a store save or rule-clear result is queued.
inline constexpr uint32_t kMessageStoreSaveResult = 0x8005;  // WM_APP+5
// Any -> switcher: set the position lock (wParam 0 unlocks).
inline constexpr uint32_t kMessageSetPositionLock = 0x8006;  // WM_APP+6
// Any -> switcher: set the window options.
inline constexpr uint32_t kMessageSetWindowOptions = 0x8007;  // WM_APP+7
// Switcher: a current-mode read result is queued.
inline constexpr uint32_t kMessageModeReadResult = 0x8008;  // WM_APP+8
// Settings window: a mode apply result is queued.
inline constexpr uint32_t kMessageApplyResult = 0x8009;  // WM_APP+9
// Settings window: a store reload result is queued.
inline constexpr uint32_t kMessageStoreReloadResult = 0x800A;  // WM_APP+10
// Switcher -> settings: the previewed switcher changed the preview session.
inline constexpr uint32_t kMessagePreviewStateChanged = 0x800B;  // WM_APP+11
// Rule overview: a rule deletion result is queued.
inline constexpr uint32_t kMessageRuleDeleteResult = 0x800C;  // WM_APP+12
// Either window: audio notification observations are queued.
inline constexpr uint32_t kAudioObservationMessage = 0x8051;  // WM_APP+81
// Switcher: a startup guard status is queued. Switcher -> settings: the
// preview with the request number in wParam is shown.
inline constexpr uint32_t kMessageGuardStatus = 0x8052;   // WM_APP+82
inline constexpr uint32_t kMessagePreviewShown = 0x8052;  // WM_APP+82
// Sent (not posted) to the switcher: a manual selection cancels its startup guard.
inline constexpr uint32_t kMessageManualSelection = 0x8053;  // WM_APP+83
// Settings window: the store status changed.
inline constexpr uint32_t kMessageStoreStatus = 0x8054;  // WM_APP+84
// Settings window: the actual endpoint volumes were read.
inline constexpr uint32_t kMessageVolumesRead = 0x8055;  // WM_APP+85

}  // namespace tonvari::core
