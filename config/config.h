#pragma once
// The configuration record: how this PC switches audio and how the switcher
// looks, its sub-records, their JSON form, the defaults applied while reading,
// normalisation after reading and the validation of volume settings.
//
// The records are plain values. A default-constructed record holds zero values
// (empty texts, false, 0, absent); the defaults that apply to a configuration
// file with missing keys come from defaultConfig().

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/error.h"
#include "support/json.h"

namespace tonvari {

// How a chosen endpoint is recognised again.
struct DeviceSignature {
  int64_t Flow = 0;         // 0 output (render), 1 input (capture)
  uint32_t FormFactor = 0;  // the endpoint form factor reported by the system
  bool IsUSB = false;
  std::string USBModel;  // kept for the headset and usb modes only
  std::string NameHint;
  std::string InterfaceHint;

  bool operator==(const DeviceSignature&) const = default;
};

// The devices chosen by the user for one mode; absent = choose automatically.
struct Profile {
  std::optional<DeviceSignature> Output;
  std::optional<DeviceSignature> Input;

  bool operator==(const Profile&) const = default;
};

// Volume and mute of one mode. An absent volume keeps the current one; an
// empty mute policy means "unmute" when a volume is set for that direction and
// "keep" otherwise.
struct ModeVolume {
  std::optional<int64_t> Output;  // percent, 0..100
  std::optional<int64_t> Input;
  std::string OutputMute;  // "keep", "mute", "unmute" or empty
  std::string InputMute;

  bool operator==(const ModeVolume&) const = default;
};

struct VolumeSettings {
  std::optional<bool> ApplyOnStart;         // false: no volume change at program start
  std::optional<bool> ApplyOnSwitch;        // false: no volume change on a user switch
  std::map<std::string, ModeVolume> Modes;  // "speaker", "headset", "usb"

  bool operator==(const VolumeSettings&) const = default;
};

// Placement stored in a seat's own rule file; overrides the configuration's
// placement fields when it is loaded.
struct SwitcherPlacement {
  std::string Position;
  int32_t X = 0;
  int32_t Y = 0;
  bool Locked = false;
  std::optional<bool> AlwaysTop;
  std::optional<bool> DisableClose;

  bool operator==(const SwitcherPlacement&) const = default;
};

// What loadConfig read of the rule folder (config/config_source.h).
class ConfigReading;

// Where a configuration came from: the reading of the rule folder that made
// it, when loadConfig made it. Never written; two configurations that differ
// only here are equal.
struct ConfigOrigin {
  std::shared_ptr<const ConfigReading> reading;

  bool operator==(const ConfigOrigin&) const { return true; }
};

struct Config {
  // Why this configuration could not be read. A configuration carrying one is
  // shown like any other but never written or applied.
  Error loadError;
  // Set by loadConfig: what it found in the rule folder, so that the records
  // and the settings window's texts need not read the folder again.
  ConfigOrigin origin;

  std::optional<VolumeSettings> Volume;
  int64_t Version = 0;
  std::string StartupMode;
  bool AutoStart = false;
  std::optional<bool> ApplyOnStart;
  int64_t StartupModeGuardSeconds = 0;
  int64_t StartupHeadsetWaitSeconds = 0;
  std::map<std::string, Profile> Profiles;
  bool ShowSwitcher = false;
  bool SwitcherAlwaysTop = false;
  std::string SwitcherPosition;
  std::string UserSpeakerMode;
  std::string SwitcherSize;
  std::string SwitcherTheme;
  bool DisableSwitcherClose = false;
  bool SwitcherPositionLocked = false;
  bool ShowEarsetButton = false;
  int32_t SwitcherX = 0;
  int32_t SwitcherY = 0;

  // Compares the load errors by identity (the same error object).
  bool operator==(const Config&) const = default;
};

// ---- modes and enumerated values -------------------------------------------

// The modes that have a profile and volume settings, in this order.
inline constexpr std::array<std::string_view, 3> kProfileModes = {"speaker", "headset", "usb"};

// "usb" "USB 스피커", "earset" "이어셋", "headset" "헤드셋", anything else "일반 스피커".
std::string modeLabel(std::string_view mode);

struct ConfigOption {
  std::string_view key;
  std::string_view label;
};

// Switcher positions, sizes and themes in the order of their indexes, and what
// the speaker button applies, each with the label the settings window shows.
inline constexpr std::array<ConfigOption, 7> positionOptions = {{
    {"top-left", "화면 위 · 왼쪽"},
    {"top-center", "화면 위 · 가운데"},
    {"top-right", "화면 위 · 오른쪽"},
    {"bottom-left", "화면 아래 · 왼쪽"},
    {"bottom-center", "화면 아래 · 가운데"},
    {"bottom-right", "화면 아래 · 오른쪽"},
    {"custom", "사용자 지정 (드래그 위치)"},
}};
inline constexpr std::array<ConfigOption, 4> sizeOptions = {{
    {"tiny", "초소형"},
    {"small", "작게"},
    {"medium", "보통"},
    {"large", "크게"},
}};
inline constexpr std::array<ConfigOption, 6> themeOptions = {{
    {"glass-dock", "네온 글라스 독"},
    {"mecha-core", "메카 코어"},
    {"premium-light", "프리미엄 라이트"},
    {"gaming-deck", "택티컬 게이밍 덱"},
    {"launcher-indigo", "인디고 런처 독"},
    {"launcher-gold", "골드 에메랄드 런처"},
}};
inline constexpr std::array<ConfigOption, 3> speakerModeOptions = {{
    {"auto", "자동"},
    {"speaker", "일반 스피커"},
    {"usb", "USB 스피커"},
}};
inline constexpr std::array<std::string_view, 3> mutePolicies = {"keep", "mute", "unmute"};

// Exact (case-sensitive) membership in one of the tables above.
template <size_t N>
constexpr bool isOptionKey(const std::array<ConfigOption, N>& table, std::string_view key) {
  for (const ConfigOption& o : table) {
    if (o.key == key) return true;
  }
  return false;
}

// ---- defaults, normalisation, validation -----------------------------------

// Version 3, "speaker", auto start, switcher shown and always on top, "custom",
// "auto", "small", "glass-dock", everything else zero or absent.
Config defaultConfig();

// Clamps the guard to 0..120 s, turns version 0 into 3 and replaces unknown
// start-up modes, positions, speaker-button modes, sizes and themes by their
// defaults. Nothing else changes; the load error is carried along.
Config normalizeConfig(Config c);

// Absent settings are valid. Otherwise the first fault of the modes (in
// ascending key order): an unknown mode, a volume outside 0..100 or a mute
// policy other than keep, mute, unmute or empty.
Error validateVolumeSettings(const std::optional<VolumeSettings>& v);

// A deep copy for an editor's draft; absent gives absent.
std::optional<VolumeSettings> cloneVolumeSettings(const std::optional<VolumeSettings>& v);

// Whether the start-up mode is applied when the switcher starts: no load error,
// and apply_on_start when present, else auto_start.
bool startupModeApplies(const Config& c);

// ---- JSON form ---------------------------------------------------------------

// Reads a configuration: the text must be a JSON object ("null" gives
// "오디오 설정은 JSON 객체여야 합니다"); missing keys take the defaults, keys
// match without regard to case, the last of repeated keys counts (an object
// replaces an earlier one of the same key whole), unknown keys are ignored
// whatever they hold and are never built. A value of the wrong type or a number
// that does not fit fails the whole document with an error that names the
// field, e.g. "json: Config.switcher_x: expected a 32-bit integer, found
// 2147483648". `target` changes only on success (and then loses any load
// error it had).
Error decodeConfig(std::string_view text, Config& target);
// The same for an already parsed value (a rule file's "settings" member);
// `at` names the value in errors.
Error configFromJson(const json::Value& v, Config& target, std::string_view at = "Config");

// The shapes (json::Shape) the decoders read: a configuration, a "profiles"
// map, a switcher placement. A record that holds one of them as a member
// parses with these, so that no unknown member below it is built.
const json::Shape& configShape();
const json::Shape& profileMapShape();
const json::Shape& placementShape();
// A "profiles" map: null clears `target`; an object replaces it on success.
Error profilesFromJson(const json::Value& v, std::map<std::string, Profile>& target, std::string_view at);

// The JSON object of a configuration in field order, zero-valued optional
// members left out, maps with ascending keys. Fails with the load error itself
// when one is set.
Result<json::Value> configToJson(const Config& c);
// Every key of the file form in field order, also those configToJson leaves
// out: an absent member as null, a zero value as written (both read back as
// the same configuration). The example configuration of the release package.
Result<json::Value> configToJsonComplete(const Config& c);
// The file form: two-space indentation, no newline after the closing brace.
Result<std::string> encodeConfigIndented(const Config& c);
// The compact form in field order (the preview session).
Result<std::string> encodeConfigCompact(const Config& c);

// The sub-records. fromJson decodes an object over the current content of the
// target (fields not named keep their values; a null leaves the target as it
// is) and changes the target only on success; `at` names the value in errors.
json::Value toJson(const DeviceSignature& s);
json::Value toJson(const Profile& p);
json::Value toJson(const ModeVolume& m);
json::Value toJson(const VolumeSettings& v);
json::Value toJson(const SwitcherPlacement& p);
Error fromJson(const json::Value& v, DeviceSignature& target, std::string_view at = "DeviceSignature");
Error fromJson(const json::Value& v, Profile& target, std::string_view at = "Profile");
Error fromJson(const json::Value& v, ModeVolume& target, std::string_view at = "ModeVolume");
Error fromJson(const json::Value& v, VolumeSettings& target, std::string_view at = "VolumeSettings");
Error fromJson(const json::Value& v, SwitcherPlacement& target, std::string_view at = "SwitcherPlacement");

}  // namespace tonvari
