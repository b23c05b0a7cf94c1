#include "config/config.h"

#include <limits>
#include <span>
#include <type_traits>
#include <utility>

#include "support/format.h"
#include "support/utf.h"

namespace tonvari {

namespace {

// ---- decoding ----------------------------------------------------------------
//
// The decoders follow Go's encoding/json over a typed record: keys bind to
// fields without regard to case, later members overwrite earlier ones, an
// object decodes over what the field already holds (maps gain entries, records
// keep the fields not named), and a null leaves plain fields unchanged while
// it clears optional ones and maps. Errors read like Go's.

// Where a value sits: the innermost record that holds the field, and the
// dotted path of JSON keys from the top.
struct Ctx {
  std::string_view record;
  std::string path;
};

Ctx child(const Ctx& parent, std::string_view record, std::string_view key) {
  Ctx c;
  c.record = record;
  c.path = parent.path.empty() ? std::string(key) : parent.path + "." + std::string(key);
  return c;
}

std::string_view kindOf(const json::Value& v) { return json::kindName(v); }

Error typeError(std::string_view what, const Ctx& ctx, std::string_view type) {
  if (ctx.path.empty()) {
    return errorf("json: cannot unmarshal %s into Go value of type %s", what, type);
  }
  return errorf("json: cannot unmarshal %s into Go struct field %s.%s of type %s", what,
                ctx.record, ctx.path, type);
}

Error decodeBool(const json::Value& v, bool& out, const Ctx& ctx) {
  if (v.isNull()) return {};
  if (!v.isBool()) return typeError(kindOf(v), ctx, "bool");
  out = v.boolValue();
  return {};
}

Error decodeString(const json::Value& v, std::string& out, const Ctx& ctx) {
  if (v.isNull()) return {};
  if (!v.isString()) return typeError(kindOf(v), ctx, "string");
  out = v.stringValue();
  return {};
}

template <class T>
constexpr std::string_view intTypeName() {
  if constexpr (std::is_same_v<T, int32_t>) return "int32";
  if constexpr (std::is_same_v<T, uint32_t>) return "uint32";
  if constexpr (std::is_same_v<T, int64_t>) return "int";
  return "integer";
}

// A whole number that fits T; a fraction, an exponent or a value out of range
// is refused with the number's text.
template <class T>
Error decodeInt(const json::Value& v, T& out, const Ctx& ctx) {
  if (v.isNull()) return {};
  if (!v.isNumber()) return typeError(kindOf(v), ctx, intTypeName<T>());
  auto refused = [&] { return typeError("number " + v.numberText(), ctx, intTypeName<T>()); };
  if constexpr (std::is_signed_v<T>) {
    Result<int64_t> n = v.asInt64();
    if (!n.ok() || *n < std::numeric_limits<T>::min() || *n > std::numeric_limits<T>::max()) {
      return refused();
    }
    out = static_cast<T>(*n);
  } else {
    Result<uint64_t> n = v.asUint64();
    if (!n.ok() || *n > std::numeric_limits<T>::max()) return refused();
    out = static_cast<T>(*n);
  }
  return {};
}

// An optional field: null makes it absent; anything else decodes into the
// present value (a fresh zero value when it was absent).
template <class T, class Decode>
Error decodeOptional(const json::Value& v, std::optional<T>& out, const Ctx& ctx, Decode decode) {
  if (v.isNull()) {
    out.reset();
    return {};
  }
  if (!out) out.emplace();
  return decode(v, *out, ctx);
}

template <class R>
struct Field {
  std::string_view key;
  Error (*decode)(const json::Value& v, R& r, const Ctx& ctx);
};

// Decodes an object over `r`, whose record is named `record`. `ctx` locates the
// object itself (for the error of a value that is not an object).
template <class R>
Error decodeRecord(const json::Value& v, R& r, const Ctx& ctx, std::string_view record,
                   std::span<const Field<R>> fields) {
  if (v.isNull()) return {};
  if (!v.isObject()) return typeError(kindOf(v), ctx, record);
  for (const json::Member& m : v.members()) {
    for (const Field<R>& f : fields) {
      if (!equalFold(f.key, m.first)) continue;
      if (Error e = f.decode(m.second, r, child(ctx, record, f.key))) return e;
      break;
    }
  }
  return {};
}

// A map from text keys: null clears it; each member decodes into a fresh zero
// value that then replaces any entry of the same key.
template <class T, class Decode>
Error decodeMap(const json::Value& v, std::map<std::string, T>& out, const Ctx& ctx,
                std::string_view type, Decode decode) {
  if (v.isNull()) {
    out.clear();
    return {};
  }
  if (!v.isObject()) return typeError(kindOf(v), ctx, type);
  for (const json::Member& m : v.members()) {
    T elem{};
    if (Error e = decode(m.second, elem, child(ctx, ctx.record, m.first))) return e;
    out[m.first] = std::move(elem);
  }
  return {};
}

// The field tables. Each lambda decodes one JSON member into its field.

Error decodeSignature(const json::Value& v, DeviceSignature& s, const Ctx& ctx);
Error decodeProfile(const json::Value& v, Profile& p, const Ctx& ctx);
Error decodeModeVolume(const json::Value& v, ModeVolume& m, const Ctx& ctx);
Error decodeVolume(const json::Value& v, VolumeSettings& s, const Ctx& ctx);
Error decodePlacement(const json::Value& v, SwitcherPlacement& p, const Ctx& ctx);
Error decodeConfigFields(const json::Value& v, Config& c, const Ctx& ctx);

using SigField = Field<DeviceSignature>;
constexpr SigField kSignatureFields[] = {
    {"flow", [](const json::Value& v, DeviceSignature& s, const Ctx& c) { return decodeInt(v, s.Flow, c); }},
    {"form_factor", [](const json::Value& v, DeviceSignature& s, const Ctx& c) { return decodeInt(v, s.FormFactor, c); }},
    {"is_usb", [](const json::Value& v, DeviceSignature& s, const Ctx& c) { return decodeBool(v, s.IsUSB, c); }},
    {"usb_model", [](const json::Value& v, DeviceSignature& s, const Ctx& c) { return decodeString(v, s.USBModel, c); }},
    {"name_hint", [](const json::Value& v, DeviceSignature& s, const Ctx& c) { return decodeString(v, s.NameHint, c); }},
    {"interface_hint", [](const json::Value& v, DeviceSignature& s, const Ctx& c) { return decodeString(v, s.InterfaceHint, c); }},
};

using ProfileField = Field<Profile>;
constexpr ProfileField kProfileFields[] = {
    {"output", [](const json::Value& v, Profile& p, const Ctx& c) { return decodeOptional(v, p.Output, c, decodeSignature); }},
    {"input", [](const json::Value& v, Profile& p, const Ctx& c) { return decodeOptional(v, p.Input, c, decodeSignature); }},
};

using ModeVolumeField = Field<ModeVolume>;
constexpr ModeVolumeField kModeVolumeFields[] = {
    {"output", [](const json::Value& v, ModeVolume& m, const Ctx& c) {
       return decodeOptional(v, m.Output, c, decodeInt<int64_t>);
     }},
    {"input", [](const json::Value& v, ModeVolume& m, const Ctx& c) {
       return decodeOptional(v, m.Input, c, decodeInt<int64_t>);
     }},
    {"output_mute", [](const json::Value& v, ModeVolume& m, const Ctx& c) { return decodeString(v, m.OutputMute, c); }},
    {"input_mute", [](const json::Value& v, ModeVolume& m, const Ctx& c) { return decodeString(v, m.InputMute, c); }},
};

using VolumeField = Field<VolumeSettings>;
constexpr VolumeField kVolumeFields[] = {
    {"apply_on_start", [](const json::Value& v, VolumeSettings& s, const Ctx& c) {
       return decodeOptional(v, s.ApplyOnStart, c, decodeBool);
     }},
    {"apply_on_switch", [](const json::Value& v, VolumeSettings& s, const Ctx& c) {
       return decodeOptional(v, s.ApplyOnSwitch, c, decodeBool);
     }},
    {"modes", [](const json::Value& v, VolumeSettings& s, const Ctx& c) {
       return decodeMap(v, s.Modes, c, "map[string]ModeVolume", decodeModeVolume);
     }},
};

using PlacementField = Field<SwitcherPlacement>;
constexpr PlacementField kPlacementFields[] = {
    {"position", [](const json::Value& v, SwitcherPlacement& p, const Ctx& c) { return decodeString(v, p.Position, c); }},
    {"x", [](const json::Value& v, SwitcherPlacement& p, const Ctx& c) { return decodeInt(v, p.X, c); }},
    {"y", [](const json::Value& v, SwitcherPlacement& p, const Ctx& c) { return decodeInt(v, p.Y, c); }},
    {"locked", [](const json::Value& v, SwitcherPlacement& p, const Ctx& c) { return decodeBool(v, p.Locked, c); }},
    {"always_top", [](const json::Value& v, SwitcherPlacement& p, const Ctx& c) {
       return decodeOptional(v, p.AlwaysTop, c, decodeBool);
     }},
    {"disable_close", [](const json::Value& v, SwitcherPlacement& p, const Ctx& c) {
       return decodeOptional(v, p.DisableClose, c, decodeBool);
     }},
};

using ConfigField = Field<Config>;
constexpr ConfigField kConfigFields[] = {
    {"volume", [](const json::Value& v, Config& x, const Ctx& c) { return decodeOptional(v, x.Volume, c, decodeVolume); }},
    {"version", [](const json::Value& v, Config& x, const Ctx& c) { return decodeInt(v, x.Version, c); }},
    {"startup_mode", [](const json::Value& v, Config& x, const Ctx& c) { return decodeString(v, x.StartupMode, c); }},
    {"auto_start", [](const json::Value& v, Config& x, const Ctx& c) { return decodeBool(v, x.AutoStart, c); }},
    {"apply_on_start", [](const json::Value& v, Config& x, const Ctx& c) {
       return decodeOptional(v, x.ApplyOnStart, c, decodeBool);
     }},
    {"startup_mode_guard_seconds", [](const json::Value& v, Config& x, const Ctx& c) {
       return decodeInt(v, x.StartupModeGuardSeconds, c);
     }},
    {"startup_headset_wait_seconds", [](const json::Value& v, Config& x, const Ctx& c) {
       return decodeInt(v, x.StartupHeadsetWaitSeconds, c);
     }},
    {"profiles", [](const json::Value& v, Config& x, const Ctx& c) {
       return decodeMap(v, x.Profiles, c, "map[string]Profile", decodeProfile);
     }},
    {"show_switcher", [](const json::Value& v, Config& x, const Ctx& c) { return decodeBool(v, x.ShowSwitcher, c); }},
    {"switcher_always_on_top", [](const json::Value& v, Config& x, const Ctx& c) {
       return decodeBool(v, x.SwitcherAlwaysTop, c);
     }},
    {"switcher_position", [](const json::Value& v, Config& x, const Ctx& c) {
       return decodeString(v, x.SwitcherPosition, c);
     }},
    {"user_speaker_mode", [](const json::Value& v, Config& x, const Ctx& c) {
       return decodeString(v, x.UserSpeakerMode, c);
     }},
    {"switcher_size", [](const json::Value& v, Config& x, const Ctx& c) { return decodeString(v, x.SwitcherSize, c); }},
    {"switcher_theme", [](const json::Value& v, Config& x, const Ctx& c) { return decodeString(v, x.SwitcherTheme, c); }},
    {"disable_switcher_close", [](const json::Value& v, Config& x, const Ctx& c) {
       return decodeBool(v, x.DisableSwitcherClose, c);
     }},
    {"switcher_position_locked", [](const json::Value& v, Config& x, const Ctx& c) {
       return decodeBool(v, x.SwitcherPositionLocked, c);
     }},
    {"show_earset_button", [](const json::Value& v, Config& x, const Ctx& c) {
       return decodeBool(v, x.ShowEarsetButton, c);
     }},
    {"switcher_x", [](const json::Value& v, Config& x, const Ctx& c) { return decodeInt(v, x.SwitcherX, c); }},
    {"switcher_y", [](const json::Value& v, Config& x, const Ctx& c) { return decodeInt(v, x.SwitcherY, c); }},
};

Error decodeSignature(const json::Value& v, DeviceSignature& s, const Ctx& ctx) {
  return decodeRecord<DeviceSignature>(v, s, ctx, "DeviceSignature", kSignatureFields);
}
Error decodeProfile(const json::Value& v, Profile& p, const Ctx& ctx) {
  return decodeRecord<Profile>(v, p, ctx, "Profile", kProfileFields);
}
Error decodeModeVolume(const json::Value& v, ModeVolume& m, const Ctx& ctx) {
  return decodeRecord<ModeVolume>(v, m, ctx, "ModeVolume", kModeVolumeFields);
}
Error decodeVolume(const json::Value& v, VolumeSettings& s, const Ctx& ctx) {
  return decodeRecord<VolumeSettings>(v, s, ctx, "VolumeSettings", kVolumeFields);
}
Error decodePlacement(const json::Value& v, SwitcherPlacement& p, const Ctx& ctx) {
  return decodeRecord<SwitcherPlacement>(v, p, ctx, "SwitcherPlacement", kPlacementFields);
}
Error decodeConfigFields(const json::Value& v, Config& c, const Ctx& ctx) {
  return decodeRecord<Config>(v, c, ctx, "Config", kConfigFields);
}

// Decodes over a copy of `target` and keeps the copy only on success.
template <class R, class Decode>
Error decodeOver(const json::Value& v, R& target, Decode decode) {
  R copy = target;
  if (Error e = decode(v, copy, Ctx{})) return e;
  target = std::move(copy);
  return {};
}

// ---- encoding ----------------------------------------------------------------

void put(json::Value& obj, std::string_view key, json::Value v) {
  obj.members().emplace_back(std::string(key), std::move(v));
}

template <class T>
json::Value mapToJson(const std::map<std::string, T>& m) {
  json::Value obj = json::Value::object();
  for (const auto& [key, value] : m) put(obj, key, toJson(value));  // std::map: ascending
  return obj;
}

}  // namespace

// ---- modes, defaults, normalisation --------------------------------------------

std::string modeLabel(std::string_view mode) {
  if (mode == "usb") return "USB 스피커";
  if (mode == "earset") return "이어셋";
  if (mode == "headset") return "헤드셋";
  return "일반 스피커";
}

Config defaultConfig() {
  Config c;
  c.Version = 3;
  c.StartupMode = "speaker";
  c.AutoStart = true;
  c.ShowSwitcher = true;
  c.SwitcherAlwaysTop = true;
  c.SwitcherPosition = "custom";
  c.UserSpeakerMode = "auto";
  c.SwitcherSize = "small";
  c.SwitcherTheme = "glass-dock";
  return c;
}

Config normalizeConfig(Config c) {
  if (c.StartupModeGuardSeconds < 0) c.StartupModeGuardSeconds = 0;
  if (c.StartupModeGuardSeconds > 120) c.StartupModeGuardSeconds = 120;
  if (c.Version == 0) c.Version = 3;
  // A missing profile map is already an empty std::map.
  if (c.StartupMode != "speaker" && c.StartupMode != "headset" && c.StartupMode != "usb") {
    c.StartupMode = "speaker";
  }
  if (!isOptionKey(positionOptions, c.SwitcherPosition)) c.SwitcherPosition = "custom";
  if (!isOptionKey(speakerModeOptions, c.UserSpeakerMode)) c.UserSpeakerMode = "auto";
  if (!isOptionKey(sizeOptions, c.SwitcherSize)) c.SwitcherSize = "small";
  if (!isOptionKey(themeOptions, c.SwitcherTheme)) c.SwitcherTheme = "glass-dock";
  return c;
}

Error validateVolumeSettings(const std::optional<VolumeSettings>& v) {
  if (!v) return {};
  auto validMute = [](const std::string& m) {
    return m.empty() || m == "keep" || m == "unmute" || m == "mute";
  };
  auto validLevel = [](const std::optional<int64_t>& n) { return !n || (*n >= 0 && *n <= 100); };
  for (const auto& [mode, mv] : v->Modes) {
    if (mode != "speaker" && mode != "headset" && mode != "usb") {
      return errorf("볼륨 모드 오류: %s", mode);
    }
    const std::string label = modeLabel(mode);
    if (!validLevel(mv.Output) || !validLevel(mv.Input)) {
      return errorf("%s 볼륨은 0~100%% 또는 현재값 유지여야 합니다", label);
    }
    if (!validMute(mv.OutputMute) || !validMute(mv.InputMute)) {
      return errorf("%s 음소거 정책이 올바르지 않습니다", label);
    }
  }
  return {};
}

std::optional<VolumeSettings> cloneVolumeSettings(const std::optional<VolumeSettings>& v) {
  // Every part of VolumeSettings is held by value, so a copy shares nothing.
  return v;
}

bool startupModeApplies(const Config& c) {
  if (c.loadError) return false;
  if (c.ApplyOnStart) return *c.ApplyOnStart;
  return c.AutoStart;
}

// ---- JSON --------------------------------------------------------------------

Error configFromJson(const json::Value& v, Config& target) {
  if (v.isNull()) return Error("오디오 설정은 JSON 객체여야 합니다");
  if (!v.isObject()) return typeError(kindOf(v), Ctx{}, "Config");
  Config c = defaultConfig();
  if (Error e = decodeConfigFields(v, c, Ctx{})) return e;
  target = std::move(c);
  return {};
}

Error decodeConfig(std::string_view text, Config& target) {
  Result<json::Value> parsed = json::parse(text);
  if (!parsed.ok()) return parsed.error();
  return configFromJson(*parsed, target);
}

Error fromJson(const json::Value& v, DeviceSignature& target) {
  return decodeOver(v, target, decodeSignature);
}
Error fromJson(const json::Value& v, Profile& target) { return decodeOver(v, target, decodeProfile); }
Error fromJson(const json::Value& v, ModeVolume& target) {
  return decodeOver(v, target, decodeModeVolume);
}
Error fromJson(const json::Value& v, VolumeSettings& target) {
  return decodeOver(v, target, decodeVolume);
}
Error fromJson(const json::Value& v, SwitcherPlacement& target) {
  return decodeOver(v, target, decodePlacement);
}

json::Value toJson(const DeviceSignature& s) {
  json::Value o = json::Value::object();
  put(o, "flow", s.Flow);
  put(o, "form_factor", s.FormFactor);
  put(o, "is_usb", s.IsUSB);
  if (!s.USBModel.empty()) put(o, "usb_model", s.USBModel);
  if (!s.NameHint.empty()) put(o, "name_hint", s.NameHint);
  if (!s.InterfaceHint.empty()) put(o, "interface_hint", s.InterfaceHint);
  return o;
}

json::Value toJson(const Profile& p) {
  json::Value o = json::Value::object();
  if (p.Output) put(o, "output", toJson(*p.Output));
  if (p.Input) put(o, "input", toJson(*p.Input));
  return o;
}

json::Value toJson(const ModeVolume& m) {
  json::Value o = json::Value::object();
  if (m.Output) put(o, "output", *m.Output);
  if (m.Input) put(o, "input", *m.Input);
  if (!m.OutputMute.empty()) put(o, "output_mute", m.OutputMute);
  if (!m.InputMute.empty()) put(o, "input_mute", m.InputMute);
  return o;
}

json::Value toJson(const VolumeSettings& v) {
  json::Value o = json::Value::object();
  if (v.ApplyOnStart) put(o, "apply_on_start", *v.ApplyOnStart);
  if (v.ApplyOnSwitch) put(o, "apply_on_switch", *v.ApplyOnSwitch);
  if (!v.Modes.empty()) put(o, "modes", mapToJson(v.Modes));
  return o;
}

json::Value toJson(const SwitcherPlacement& p) {
  json::Value o = json::Value::object();
  put(o, "position", p.Position);
  put(o, "x", p.X);
  put(o, "y", p.Y);
  put(o, "locked", p.Locked);
  if (p.AlwaysTop) put(o, "always_top", *p.AlwaysTop);
  if (p.DisableClose) put(o, "disable_close", *p.DisableClose);
  return o;
}

Result<json::Value> configToJson(const Config& c) {
  if (c.loadError) return c.loadError;
  json::Value o = json::Value::object();
  if (c.Volume) put(o, "volume", toJson(*c.Volume));
  put(o, "version", c.Version);
  put(o, "startup_mode", c.StartupMode);
  put(o, "auto_start", c.AutoStart);
  if (c.ApplyOnStart) put(o, "apply_on_start", *c.ApplyOnStart);
  if (c.StartupModeGuardSeconds != 0) put(o, "startup_mode_guard_seconds", c.StartupModeGuardSeconds);
  if (c.StartupHeadsetWaitSeconds != 0) {
    put(o, "startup_headset_wait_seconds", c.StartupHeadsetWaitSeconds);
  }
  if (!c.Profiles.empty()) put(o, "profiles", mapToJson(c.Profiles));
  put(o, "show_switcher", c.ShowSwitcher);
  put(o, "switcher_always_on_top", c.SwitcherAlwaysTop);
  put(o, "switcher_position", c.SwitcherPosition);
  put(o, "user_speaker_mode", c.UserSpeakerMode);
  put(o, "switcher_size", c.SwitcherSize);
  put(o, "switcher_theme", c.SwitcherTheme);
  put(o, "disable_switcher_close", c.DisableSwitcherClose);
  put(o, "switcher_position_locked", c.SwitcherPositionLocked);
  if (c.ShowEarsetButton) put(o, "show_earset_button", true);
  if (c.SwitcherX != 0) put(o, "switcher_x", c.SwitcherX);
  if (c.SwitcherY != 0) put(o, "switcher_y", c.SwitcherY);
  return o;
}

Result<std::string> encodeConfigIndented(const Config& c) {
  Result<json::Value> v = configToJson(c);
  if (!v.ok()) return v.error();
  return json::writeIndented(*v);
}

Result<std::string> encodeConfigCompact(const Config& c) {
  Result<json::Value> v = configToJson(c);
  if (!v.ok()) return v.error();
  return json::writeCompactInOrder(*v);
}

}  // namespace tonvari
