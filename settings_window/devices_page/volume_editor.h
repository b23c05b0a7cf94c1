#pragma once
// The volume cards of page 0 as plain values: what the six volume rows (one per
// mode and direction) and the two apply-when check boxes show, how a
// configuration's volume settings become those values and how the values
// become volume settings again.
//
// Row k = 2 × mode + direction: mode 0 "speaker", 1 "headset", 2 "usb";
// direction 0 output, 1 input.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "support/error.h"

namespace tonvari::settings_window {

inline constexpr int kVolumeRows = 6;

// The error of every volume text that is not a whole number 0..100.
inline constexpr std::string_view kVolumeNumberError = "볼륨은 0~100 사이의 정수로 입력하세요.";

// The mute-policy combo's rows, top to bottom. The configuration's list is
// ordered keep, mute, unmute: rows and policies map through these functions,
// never by position.
inline constexpr int kMuteRowKeep = 0;    // "음소거 유지"
inline constexpr int kMuteRowUnmute = 1;  // "음소거 해제"
inline constexpr int kMuteRowMute = 2;    // "음소거 켜기"
// The row of a stored policy: "unmute", and an empty policy with a level set,
// give the unmute row; "mute" the mute row; everything else keep.
int muteRowForPolicy(std::string_view policy, bool levelSet);
// The policy a row stands for; a row outside the three (no selection) is keep.
std::string_view mutePolicyForRow(int row);

// A volume text: ASCII digits only once white space is trimmed (no sign, no
// point; leading zeros allowed), 0..100. Anything else is kVolumeNumberError.
Result<int> parseVolumeNumber(std::string_view text);

// What one volume row shows.
struct VolumeRowValues {
  std::string text = "50";     // the percent edit (6210+k)
  int track = 50;              // the trackbar (6200+k)
  bool keep = true;            // "변경 안 함" (6220+k): the level is left alone
  int muteRow = kMuteRowKeep;  // the mute-policy combo (6230+k)
  bool operator==(const VolumeRowValues&) const = default;
};

struct VolumeControlValues {
  std::array<VolumeRowValues, kVolumeRows> rows;
  bool applyOnStart = true;   // 6300
  bool applyOnSwitch = true;  // 6301
  bool operator==(const VolumeControlValues&) const = default;
};

// The mode and the direction of row k.
std::string_view volumeRowMode(int k);
inline int volumeRowDirection(int k) { return k % 2; }

// The values that show `settings` (absent: empty settings). A row without a
// level shows 50 with "변경 안 함" checked; an unset apply-when flag is checked.
VolumeControlValues volumeControlsFromSettings(const std::optional<VolumeSettings>& settings);

// The six levels (none where "변경 안 함" is checked); the first text that does
// not parse is the error.
Result<std::array<std::optional<int64_t>, kVolumeRows>> readVolumeLevels(const VolumeControlValues& values);
// The six policies.
std::array<std::string, kVolumeRows> readMutePolicies(const VolumeControlValues& values);

// The volume settings the controls stand for: a copy of `draft` (modes other
// than the three stay as they are) with the three modes and both apply-when
// flags written from the controls. The error of readVolumeLevels, if any.
Result<VolumeSettings> volumeSettingsFromControls(const std::optional<VolumeSettings>& draft,
                                                  const VolumeControlValues& values);

// Whether two volume settings make the same switches do the same: the levels
// and effective mute policies of the three modes (an empty policy reads as
// "unmute" with a level and "keep" without) and the effective apply-when
// flags (unset is true), and every other mode entry as it is stored.
bool sameVolumeEffect(const std::optional<VolumeSettings>& a, const std::optional<VolumeSettings>& b);

}  // namespace tonvari::settings_window
