#pragma once
// Turning the settings window's draft into the one configuration a save
// writes, and the save for this seat (button 205).

#include <cstdint>
#include <optional>
#include <string>

#include "config/config.h"
#include "settings_window/shared/page_links.h"
#include "support/error.h"

namespace tonvari::settings_window {

// The switcher position the user dragged in the preview and has not replaced
// by picking a row since.
struct DraggedPosition {
  int32_t x = 0;
  int32_t y = 0;
};

// The control values a draft is made from.
struct DraftControls {
  std::optional<VolumeSettings> volume;  // the volume draft (a copy)
  bool startHeadset = false;             // 303
  bool startUsb = false;                 // 304
  std::string guardSeconds;              // 327
  bool applyOnStart = false;             // 301
  bool alwaysTop = false;                // 307
  bool disableClose = false;             // 313
  bool positionLocked = false;           // 315
  bool showEarset = false;               // 320
  int positionRow = -1;                  // 306
  int sizeRow = -1;                      // 311
  int themeRow = -1;                     // 312
  int userSpeakerRow = 0;                // 310
  std::optional<DraggedPosition> dragged;
  // The device combos, which write the three mode profiles (none: the
  // base's profiles stay).
  DeviceProfileWriter* profiles = nullptr;
};

// The configuration a save starts from: the rule loaded from the overview
// when there is one (so that its fields without a control, such as the
// earset profile, the headset wait, AutoStart and ShowSwitcher, stay the
// rule's), else the configuration in force read fresh from the files.
Config draftBase(const std::optional<Config>& loadedRule);

// The draft: `base` with every field the window edits taken from the
// controls. Fails only with the guard-seconds error.
Result<Config> draftConfigFromControls(const Config& base, const DraftControls& controls);

// After the switcher changed the saved configuration (0x8003): a base loaded
// from the overview takes only the switcher's placement from the new one.
void takeSwitcherPlacement(Config& base, const Config& saved);

// A configuration loaded from the overview (another rule's, or the store's
// shared one) keeps this seat's switcher placement: the position, the corner
// and the lock of the configuration in force here, which already carries the
// seat's own placement when it has one, and the always-on-top and close
// options that the seat's own placement (`own`) sets. The switcher sits
// where this seat put it until the user moves it in the draft. A
// configuration in force that could not be read changes nothing.
void keepSeatPlacement(Config& loaded, const Config& inForce, const std::optional<SwitcherPlacement>& own);

// Saves a configuration as this seat's own rule. "현재 자리 저장 완료 · <file>
// · 서버 전송/장치 적용 없음", or the error.
struct SeatSaveOutcome {
  std::string text;
  Error error;
};
SeatSaveOutcome currentSeatSave(const Config& config);

inline constexpr std::string_view kStatusSavingFile = "1/2 설정 파일 저장 중…";
inline constexpr std::string_view kStatusSeatSaveFailed = "이 PC에 저장 실패 · 편집 내용 유지: ";
// The second line after a seat save while the draft names a scope of seats
// (%s: the scope's label), whose targets only the store save writes.
inline constexpr const char* kStatusSeatSaveLeavesTargets =
    "이 PC에 저장 버튼은 이 PC만 저장합니다 · %s 대상은 매장 서버 저장이 필요합니다 · 대상 편집 내용 유지";

}  // namespace tonvari::settings_window
