/*
 * Reads the configuration records from JSON and writes them back, and holds their defaults,
 * normalisation and volume checks. Decoding is table-driven: a field table per record pairs JSON
 * keys with decoders, decodeRecord walks a parsed object through it, and the same table gives the
 * json::Shape handed to the parser. The public readers work on a copy or on fresh defaults and
 * assign only on success. Encoding is written out by hand, so a new field needs both a table row
 * and an encoder line. No reader here calls normalizeConfig or validateVolumeSettings; callers do
 * that themselves.
 */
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
// Keys bind to fields without regard to case and the last of repeated keys
// counts: an object-valued member replaces what an earlier one of the same key
// gave, it never merges with it. A null leaves plain fields unchanged and
// clears optional ones and maps. Errors name the field by its path of JSON
// keys from the record at the top ("Config.profiles.usb.output.flow").

// The path is built only for an error: a decode that succeeds (nearly every
// one) costs no string. A context refers to its parent's, which outlives it,
// and to a key held by the record or the document being decoded.
struct Ctx {
  const Ctx* parent = nullptr;
  std::string_view key;  // at the top: the record's name
  // Goes up to the parent first, so the keys come out from the top down. Keys below the top are
  // clipped, as map keys come from the document and can be long.
  std::string path() const { return parent ? parent->path() + "." + json::clipForError(key) : std::string(key); }
};

// The result points at `parent` and must not outlive it; the decoders only pass it downwards as an
// argument.
Ctx child(const Ctx& parent, std::string_view key) { return Ctx{&parent, key}; }

std::string_view kindOf(const json::Value& v) { return json::kindName(v); }

Error typeError(const Ctx& ctx, std::string_view expected, std::string_view found) {
  return errorf("json: %s: expected %s, found %s", ctx.path(), expected, found);
}

// Like the other leaf decoders, writes `out` only after the type check, so a refused value leaves
// the field as it was.
Error decodeBool(const json::Value& v, bool& out, const Ctx& ctx) {
  if (v.isNull()) return {};
  if (!v.isBool()) return typeError(ctx, "a boolean", kindOf(v));
  out = v.boolValue();
  return {};
}

Error decodeString(const json::Value& v, std::string& out, const Ctx& ctx) {
  if (v.isNull()) return {};
  if (!v.isString()) return typeError(ctx, "a string", kindOf(v));
  out = v.stringValue();
  return {};
}

template <class T>
constexpr std::string_view intTypeName() {
  if constexpr (std::is_same_v<T, int32_t>) return "a 32-bit integer";
  if constexpr (std::is_same_v<T, uint32_t>) return "an unsigned 32-bit integer";
  return "an integer";
}

// A whole number that fits T; a fraction, an exponent or a value out of range
// is refused with the number's text.
template <class T>
Error decodeInt(const json::Value& v, T& out, const Ctx& ctx) {
  if (v.isNull()) return {};
  if (!v.isNumber()) return typeError(ctx, intTypeName<T>(), kindOf(v));
  // Quotes the number itself and not its kind: a number was found, and it is its value that does
  // not fit.
  auto refused = [&] { return typeError(ctx, intTypeName<T>(), json::clipForError(v.numberText())); };
  if constexpr (std::is_signed_v<T>) {
    // Read at 64-bit width and compared with the limits of T before narrowing, so 3000000000 is
    // refused for int32_t instead of wrapping, while the uint32_t branch below accepts it.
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

// An optional field: null makes it absent; anything else decodes into a fresh
// zero value that replaces the field only on success.
template <class T, class Decode>
Error decodeOptional(const json::Value& v, std::optional<T>& out, const Ctx& ctx, Decode decode) {
  if (v.isNull()) {
    out.reset();
    return {};
  }
  // Starting from zero means that nothing of an earlier value survives: if the field held a volume
  // record with apply_on_start set and the new object has only "modes", the flag ends up unset.
  T fresh{};
  if (Error e = decode(v, fresh, ctx)) return e;
  out = std::move(fresh);
  return {};
}

// The empty shape shared by fields that hold a plain value. It is a static because recordShape
// keeps its address.
const json::Shape& leafShape() {
  static const json::Shape shape;
  return shape;
}

// One table row: the JSON key, the decoder that writes the matching member, and a function that
// gives the nested shape. Holding a function and not a shape lets the tables be constexpr while
// the shapes are built on first use.
template <class R>
struct Field {
  std::string_view key;
  Error (*decode)(const json::Value& v, R& r, const Ctx& ctx);
  const json::Shape& (*shape)() = leafShape;
};

// The shape a parser needs to build exactly the members of a field table.
template <class R, size_t N>
json::Shape recordShape(const Field<R> (&fields)[N]) {
  json::Shape shape;
  // Only the address of each nested shape is stored, so a shape function must return an object
  // that lives as long as this one, such as a function-local static.
  for (const Field<R>& f : fields) shape.fields.emplace_back(f.key, &f.shape());
  return shape;
}

// `each` is kept by address, so it must outlive the result; never pass a temporary.
json::Shape mapShape(const json::Shape& each) {
  json::Shape shape;
  shape.members = &each;
  return shape;
}

// Decodes an object over `r`: each field from the last member whose key names
// it. `ctx` locates the object itself.
template <class R, size_t N>
Error decodeRecord(const json::Value& v, R& r, const Ctx& ctx, const Field<R> (&fields)[N]) {
  if (v.isNull()) return {};
  if (!v.isObject()) return typeError(ctx, "an object", kindOf(v));
  // Members are collected first and decoded afterwards. So {"flow": "x", "Flow": 1} gives 1 with
  // no error, as the earlier value is never decoded, and with several bad fields the error
  // reported is the first in table order, not in document order.
  std::array<const json::Value*, N> last{};
  for (const json::Member& m : v.members()) {
    // An exact match first: keys are mostly written as the names are (and no
    // two names are equal without regard to case).
    size_t i = 0;
    while (i < N && fields[i].key != m.first) ++i;
    if (i == N) {
      // The loop has no body because the search is all in its condition; it stops at the first
      // name that matches without regard to case.
      for (i = 0; i < N && !equalFold(fields[i].key, m.first); ++i) {
      }
    }
    // i == N means that no field has this key: unknown members are ignored, not refused.
    if (i < N) last[i] = &m.second;
  }
  for (size_t i = 0; i < N; ++i) {
    if (last[i] == nullptr) continue;
    // The context takes the key as the table spells it, so an error in "FLOW" is reported under
    // "flow". Fields decoded before the failing one have already been written to `r`, which is why
    // callers hand in a copy or a fresh record.
    if (Error e = fields[i].decode(*last[i], r, child(ctx, fields[i].key))) return e;
  }
  return {};
}

// A map from text keys: null clears it; otherwise a new map of the members
// replaces it on success. Of an exactly repeated key only the last counts (an
// earlier one is not decoded at all, as for the fields of a record).
template <class T, class Decode>
Error decodeMap(const json::Value& v, std::map<std::string, T>& out, const Ctx& ctx, Decode decode) {
  if (v.isNull()) {
    out.clear();
    return {};
  }
  if (!v.isObject()) return typeError(ctx, "an object", kindOf(v));
  std::map<std::string, T> fresh;
  const std::vector<json::Member>& members = v.members();
  // Going backwards, the first member seen for a key is the one that counts, and earlier repeats
  // are skipped. Unlike record keys, map keys are compared exactly, so "USB" and "usb" become two
  // entries.
  for (auto m = members.rbegin(); m != members.rend(); ++m) {
    if (fresh.count(m->first) != 0) continue;
    T elem{};
    if (Error e = decode(m->second, elem, child(ctx, m->first))) return e;
    fresh.emplace(m->first, std::move(elem));
  }
  // Replaces the whole map: entries that the document does not name are gone afterwards.
  out = std::move(fresh);
  return {};
}

// The field tables. Each lambda decodes one JSON member into its field.

Error decodeSignature(const json::Value& v, DeviceSignature& s, const Ctx& ctx);
Error decodeProfile(const json::Value& v, Profile& p, const Ctx& ctx);
Error decodeModeVolume(const json::Value& v, ModeVolume& m, const Ctx& ctx);
Error decodeVolume(const json::Value& v, VolumeSettings& s, const Ctx& ctx);
Error decodePlacement(const json::Value& v, SwitcherPlacement& p, const Ctx& ctx);
Error decodeConfigFields(const json::Value& v, Config& c, const Ctx& ctx);
// Declared ahead, like the decoders above, because the tables refer to these functions while the
// functions themselves read the tables.
const json::Shape& signatureShape();
const json::Shape& modesShape();
const json::Shape& volumeShape();
const json::Shape& profilesShape();

using SigField = Field<DeviceSignature>;
constexpr SigField kSignatureFields[] = {
    {"flow", [](const json::Value& v, DeviceSignature& s, const Ctx& c) { return decodeInt(v, s.Flow, c); }},
    {"form_factor",
     [](const json::Value& v, DeviceSignature& s, const Ctx& c) { return decodeInt(v, s.FormFactor, c); }},
    {"is_usb", [](const json::Value& v, DeviceSignature& s, const Ctx& c) { return decodeBool(v, s.IsUSB, c); }},
    {"usb_model",
     [](const json::Value& v, DeviceSignature& s, const Ctx& c) { return decodeString(v, s.USBModel, c); }},
    {"name_hint",
     [](const json::Value& v, DeviceSignature& s, const Ctx& c) { return decodeString(v, s.NameHint, c); }},
    {"interface_hint",
     [](const json::Value& v, DeviceSignature& s, const Ctx& c) { return decodeString(v, s.InterfaceHint, c); }},
};

using ProfileField = Field<Profile>;
// Both rows name signatureShape. With the default leafShape the parser would not be told about the
// members of a signature.
constexpr ProfileField kProfileFields[] = {
    {"output",
     [](const json::Value& v, Profile& p, const Ctx& c) { return decodeOptional(v, p.Output, c, decodeSignature); },
     signatureShape},
    {"input",
     [](const json::Value& v, Profile& p, const Ctx& c) { return decodeOptional(v, p.Input, c, decodeSignature); },
     signatureShape},
};

using ModeVolumeField = Field<ModeVolume>;
// An absent level means "leave as it is", hence the optionals. Only the integer type is checked
// here; the range of 0 to 100 and the mute words are left to validateVolumeSettings.
constexpr ModeVolumeField kModeVolumeFields[] = {
    {"output", [](const json::Value& v, ModeVolume& m,
                  const Ctx& c) { return decodeOptional(v, m.Output, c, decodeInt<int64_t>); }},
    {"input", [](const json::Value& v, ModeVolume& m,
                 const Ctx& c) { return decodeOptional(v, m.Input, c, decodeInt<int64_t>); }},
    {"output_mute", [](const json::Value& v, ModeVolume& m, const Ctx& c) { return decodeString(v, m.OutputMute, c); }},
    {"input_mute", [](const json::Value& v, ModeVolume& m, const Ctx& c) { return decodeString(v, m.InputMute, c); }},
};

using VolumeField = Field<VolumeSettings>;
// The flags have three states: a null or missing one stays unset, which the code applying the
// volumes takes as yes, so unset must not be turned into false.
constexpr VolumeField kVolumeFields[] = {
    {"apply_on_start", [](const json::Value& v, VolumeSettings& s,
                          const Ctx& c) { return decodeOptional(v, s.ApplyOnStart, c, decodeBool); }},
    {"apply_on_switch", [](const json::Value& v, VolumeSettings& s,
                           const Ctx& c) { return decodeOptional(v, s.ApplyOnSwitch, c, decodeBool); }},
    {"modes",
     [](const json::Value& v, VolumeSettings& s, const Ctx& c) { return decodeMap(v, s.Modes, c, decodeModeVolume); },
     modesShape},
};

using PlacementField = Field<SwitcherPlacement>;
// Not reached from the Config table; it serves placementShape and the SwitcherPlacement overload
// of fromJson.
constexpr PlacementField kPlacementFields[] = {
    {"position",
     [](const json::Value& v, SwitcherPlacement& p, const Ctx& c) { return decodeString(v, p.Position, c); }},
    {"x", [](const json::Value& v, SwitcherPlacement& p, const Ctx& c) { return decodeInt(v, p.X, c); }},
    {"y", [](const json::Value& v, SwitcherPlacement& p, const Ctx& c) { return decodeInt(v, p.Y, c); }},
    {"locked", [](const json::Value& v, SwitcherPlacement& p, const Ctx& c) { return decodeBool(v, p.Locked, c); }},
    {"always_top", [](const json::Value& v, SwitcherPlacement& p,
                      const Ctx& c) { return decodeOptional(v, p.AlwaysTop, c, decodeBool); }},
    {"disable_close", [](const json::Value& v, SwitcherPlacement& p,
                         const Ctx& c) { return decodeOptional(v, p.DisableClose, c, decodeBool); }},
};

using ConfigField = Field<Config>;
// The row order matters: configShape keeps it, and configToJsonComplete writes its keys in that
// order. It matches the order in which configToJson writes, so put a new field at the same place
// in both.
constexpr ConfigField kConfigFields[] = {
    {"volume",
     [](const json::Value& v, Config& x, const Ctx& c) { return decodeOptional(v, x.Volume, c, decodeVolume); },
     volumeShape},
    {"version", [](const json::Value& v, Config& x, const Ctx& c) { return decodeInt(v, x.Version, c); }},
    {"startup_mode", [](const json::Value& v, Config& x, const Ctx& c) { return decodeString(v, x.StartupMode, c); }},
    {"auto_start", [](const json::Value& v, Config& x, const Ctx& c) { return decodeBool(v, x.AutoStart, c); }},
    {"apply_on_start",
     [](const json::Value& v, Config& x, const Ctx& c) { return decodeOptional(v, x.ApplyOnStart, c, decodeBool); }},
    {"startup_mode_guard_seconds",
     [](const json::Value& v, Config& x, const Ctx& c) { return decodeInt(v, x.StartupModeGuardSeconds, c); }},
    {"startup_headset_wait_seconds",
     [](const json::Value& v, Config& x, const Ctx& c) { return decodeInt(v, x.StartupHeadsetWaitSeconds, c); }},
    {"profiles",
     [](const json::Value& v, Config& x, const Ctx& c) { return decodeMap(v, x.Profiles, c, decodeProfile); },
     profilesShape},
    {"show_switcher", [](const json::Value& v, Config& x, const Ctx& c) { return decodeBool(v, x.ShowSwitcher, c); }},
    {"switcher_always_on_top",
     [](const json::Value& v, Config& x, const Ctx& c) { return decodeBool(v, x.SwitcherAlwaysTop, c); }},
    {"switcher_position",
     [](const json::Value& v, Config& x, const Ctx& c) { return decodeString(v, x.SwitcherPosition, c); }},
    {"user_speaker_mode",
     [](const json::Value& v, Config& x, const Ctx& c) { return decodeString(v, x.UserSpeakerMode, c); }},
    {"switcher_size", [](const json::Value& v, Config& x, const Ctx& c) { return decodeString(v, x.SwitcherSize, c); }},
    {"switcher_theme",
     [](const json::Value& v, Config& x, const Ctx& c) { return decodeString(v, x.SwitcherTheme, c); }},
    {"disable_switcher_close",
     [](const json::Value& v, Config& x, const Ctx& c) { return decodeBool(v, x.DisableSwitcherClose, c); }},
    {"switcher_position_locked",
     [](const json::Value& v, Config& x, const Ctx& c) { return decodeBool(v, x.SwitcherPositionLocked, c); }},
    {"show_earset_button",
     [](const json::Value& v, Config& x, const Ctx& c) { return decodeBool(v, x.ShowEarsetButton, c); }},
    {"switcher_x", [](const json::Value& v, Config& x, const Ctx& c) { return decodeInt(v, x.SwitcherX, c); }},
    {"switcher_y", [](const json::Value& v, Config& x, const Ctx& c) { return decodeInt(v, x.SwitcherY, c); }},
};

// This and the wrappers below bind a table to decodeRecord, giving the (value, target, context)
// form that decodeOptional, decodeMap and decodeOver expect.
Error decodeSignature(const json::Value& v, DeviceSignature& s, const Ctx& ctx) {
  return decodeRecord(v, s, ctx, kSignatureFields);
}
Error decodeProfile(const json::Value& v, Profile& p, const Ctx& ctx) {
  return decodeRecord(v, p, ctx, kProfileFields);
}
Error decodeModeVolume(const json::Value& v, ModeVolume& m, const Ctx& ctx) {
  return decodeRecord(v, m, ctx, kModeVolumeFields);
}
Error decodeVolume(const json::Value& v, VolumeSettings& s, const Ctx& ctx) {
  return decodeRecord(v, s, ctx, kVolumeFields);
}
Error decodePlacement(const json::Value& v, SwitcherPlacement& p, const Ctx& ctx) {
  return decodeRecord(v, p, ctx, kPlacementFields);
}
Error decodeConfigFields(const json::Value& v, Config& c, const Ctx& ctx) {
  return decodeRecord(v, c, ctx, kConfigFields);
}

const json::Shape& signatureShape() {
  static const json::Shape shape = recordShape(kSignatureFields);
  return shape;
}
const json::Shape& modesShape() {
  // Static like `shape`, because mapShape stores its address.
  static const json::Shape each = recordShape(kModeVolumeFields);
  static const json::Shape shape = mapShape(each);
  return shape;
}
const json::Shape& volumeShape() {
  static const json::Shape shape = recordShape(kVolumeFields);
  return shape;
}
const json::Shape& profilesShape() {
  static const json::Shape each = recordShape(kProfileFields);
  static const json::Shape shape = mapShape(each);
  return shape;
}

// Decodes over a copy of `target` and keeps the copy only on success.
template <class R, class Decode>
Error decodeOver(const json::Value& v, R& target, std::string_view at, Decode decode) {
  // The copy is needed because a record decoder may have written some fields before a later one
  // fails. It starts from the current value, so members the document leaves out keep what `target`
  // had.
  R copy = target;
  if (Error e = decode(v, copy, Ctx{nullptr, at})) return e;
  target = std::move(copy);
  return {};
}

// ---- encoding ----------------------------------------------------------------

void put(json::Value& obj, std::string_view key, json::Value v) {
  // Appends without looking for an existing key, so callers must put each key only once; the order
  // of the calls is the order of the members.
  obj.members().emplace_back(std::string(key), std::move(v));
}

// An empty map becomes an empty object, which decodeMap reads back as an empty map.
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
  // Any other text gets this label, "speaker" and unknown names alike, so the function cannot
  // serve to check a mode.
  return "일반 스피커";
}

// configFromJson decodes over this record, so these values also stand in for keys that a document
// leaves out. Changing one changes how existing files without that key are read.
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

// Replaces unusable values instead of refusing them, working on its own copy of the config. The
// guard time is clamped to 0 to 120 seconds, so -5 becomes 0 and 300 becomes 120. Only version 0
// is rewritten; a version 2 stays 2.
Config normalizeConfig(Config c) {
  if (c.StartupModeGuardSeconds < 0) c.StartupModeGuardSeconds = 0;
  if (c.StartupModeGuardSeconds > 120) c.StartupModeGuardSeconds = 120;
  if (c.Version == 0) c.Version = 3;
  // A missing profile map is already an empty std::map.
  if (c.StartupMode != "speaker" && c.StartupMode != "headset" && c.StartupMode != "usb") {
    // "earset" is not among the accepted start-up modes, so it ends up here as well.
    c.StartupMode = "speaker";
  }
  // The fallbacks in these four lines repeat the values of defaultConfig; keep the two in step.
  if (!isOptionKey(positionOptions, c.SwitcherPosition)) c.SwitcherPosition = "custom";
  if (!isOptionKey(speakerModeOptions, c.UserSpeakerMode)) c.UserSpeakerMode = "auto";
  if (!isOptionKey(sizeOptions, c.SwitcherSize)) c.SwitcherSize = "small";
  if (!isOptionKey(themeOptions, c.SwitcherTheme)) c.SwitcherTheme = "glass-dock";
  return c;
}

// Returns the first problem met, going through the modes in key order; absent settings are valid.
// The limits are inclusive, so 0 and 100 pass and 101 fails.
Error validateVolumeSettings(const std::optional<VolumeSettings>& v) {
  if (!v) return {};
  auto validMute = [](const std::string& m) { return m.empty() || m == "keep" || m == "unmute" || m == "mute"; };
  auto validLevel = [](const std::optional<int64_t>& n) { return !n || (*n >= 0 && *n <= 100); };
  for (const auto& [mode, mv] : v->Modes) {
    // "earset" is refused as a key: that mode has no volumes of its own and borrows from the
    // speaker and headset entries when they are applied.
    if (mode != "speaker" && mode != "headset" && mode != "usb") {
      return errorf("볼륨 모드 오류: %s", mode);
    }
    const std::string label = modeLabel(mode);
    if (!validLevel(mv.Output) || !validLevel(mv.Input)) {
      return errorf("%s 볼륨은 0~100%% 또는 현재 값 유지여야 합니다", label);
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

// A config that carries a loadError does not apply a start-up mode. Otherwise an explicit
// ApplyOnStart decides, and only when it is unset does AutoStart count: false with AutoStart true
// gives false.
bool startupModeApplies(const Config& c) {
  if (c.loadError) return false;
  if (c.ApplyOnStart) return *c.ApplyOnStart;
  return c.AutoStart;
}

// ---- JSON --------------------------------------------------------------------

const json::Shape& configShape() {
  // Built once from the field table. decodeConfig gives it to the parser, and configToJsonComplete
  // walks it for the full list of keys.
  static const json::Shape shape = recordShape(kConfigFields);
  return shape;
}

// For parsing a document that is just the profile map; profilesFromJson is the matching reader.
const json::Shape& profileMapShape() { return profilesShape(); }

const json::Shape& placementShape() {
  static const json::Shape shape = recordShape(kPlacementFields);
  return shape;
}

Error configFromJson(const json::Value& v, Config& target, std::string_view at) {
  // Must come before decoding, as decodeRecord accepts a null and would return the plain defaults
  // as a successful read.
  if (v.isNull()) return Error("오디오 설정은 JSON 객체여야 합니다");
  const Ctx ctx{nullptr, at};
  if (!v.isObject()) return typeError(ctx, "an object", kindOf(v));
  // Starts from the defaults and not from `target`, so a missing key gets its default and never
  // the previous config's value. On success the whole target is replaced, loadError included.
  Config c = defaultConfig();
  if (Error e = decodeConfigFields(v, c, ctx)) return e;
  target = std::move(c);
  return {};
}

Error decodeConfig(std::string_view text, Config& target) {
  // Shape and decoder both come from kConfigFields, so the parser is asked for exactly the keys
  // that the decoder looks up.
  Result<json::Value> parsed = json::parse(text, configShape());
  if (!parsed.ok()) return parsed.error();
  return configFromJson(*parsed, target);
}

Error profilesFromJson(const json::Value& v, std::map<std::string, Profile>& target, std::string_view at) {
  // Although decodeOver starts from a copy, decodeMap replaces the map as a whole, so profiles
  // missing from the document are dropped and a null clears them all.
  return decodeOver(v, target, at, [](const json::Value& x, std::map<std::string, Profile>& m, const Ctx& c) {
    return decodeMap(x, m, c, decodeProfile);
  });
}

// This overload and the four below update a record in place: members that are missing keep their
// current value, and a null document succeeds without changing anything.
Error fromJson(const json::Value& v, DeviceSignature& target, std::string_view at) {
  return decodeOver(v, target, at, decodeSignature);
}
Error fromJson(const json::Value& v, Profile& target, std::string_view at) {
  return decodeOver(v, target, at, decodeProfile);
}
Error fromJson(const json::Value& v, ModeVolume& target, std::string_view at) {
  return decodeOver(v, target, at, decodeModeVolume);
}
Error fromJson(const json::Value& v, VolumeSettings& target, std::string_view at) {
  return decodeOver(v, target, at, decodeVolume);
}
Error fromJson(const json::Value& v, SwitcherPlacement& target, std::string_view at) {
  return decodeOver(v, target, at, decodePlacement);
}

// The numbers and the flag are written even at zero or false, the texts only when not empty.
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

// An absent endpoint has no key at all, so a profile with neither is written as {}.
json::Value toJson(const Profile& p) {
  json::Value o = json::Value::object();
  if (p.Output) put(o, "output", toJson(*p.Output));
  if (p.Input) put(o, "input", toJson(*p.Input));
  return o;
}

// The levels are tested for presence, not value: a level of 0 is written as 0 and stays distinct
// from one that is to be left unchanged.
json::Value toJson(const ModeVolume& m) {
  json::Value o = json::Value::object();
  if (m.Output) put(o, "output", *m.Output);
  if (m.Input) put(o, "input", *m.Input);
  if (!m.OutputMute.empty()) put(o, "output_mute", m.OutputMute);
  if (!m.InputMute.empty()) put(o, "input_mute", m.InputMute);
  return o;
}

// A flag that is set to false must be written, because a missing one counts as true when the
// volumes are applied.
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
  // The two encoders and configToJsonComplete all come through here, so a config that carries a
  // loadError has no JSON form and cannot be written over a stored one.
  if (c.loadError) return c.loadError;
  json::Value o = json::Value::object();
  if (c.Volume) put(o, "volume", toJson(*c.Volume));
  put(o, "version", c.Version);
  put(o, "startup_mode", c.StartupMode);
  put(o, "auto_start", c.AutoStart);
  if (c.ApplyOnStart) put(o, "apply_on_start", *c.ApplyOnStart);
  // A key left out is filled from defaultConfig on reading, so for a round trip the default of
  // this field, and of the others skipped at zero or false below, has to stay at the skipped
  // value.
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

// Gives the same content as configToJson but with every key of the field table present, in table
// order.
Result<json::Value> configToJsonComplete(const Config& c) {
  Result<json::Value> written = configToJson(c);
  if (!written.ok()) return written.error();
  // What configToJson leaves out, at the value that reads back the same.
  json::Value omitted = json::Value::object();
  // Unset optionals become null, which decodeOptional reads back as absent. Writing false for
  // apply_on_start instead would be read as an explicit choice and override auto_start.
  put(omitted, "volume", c.Volume ? toJson(*c.Volume) : json::Value());
  put(omitted, "apply_on_start", c.ApplyOnStart ? json::Value(*c.ApplyOnStart) : json::Value());
  put(omitted, "startup_mode_guard_seconds", c.StartupModeGuardSeconds);
  put(omitted, "startup_headset_wait_seconds", c.StartupHeadsetWaitSeconds);
  put(omitted, "profiles", mapToJson(c.Profiles));
  put(omitted, "show_earset_button", c.ShowEarsetButton);
  put(omitted, "switcher_x", c.SwitcherX);
  put(omitted, "switcher_y", c.SwitcherY);
  json::Value o = json::Value::object();
  for (const auto& [key, shape] : configShape().fields) {
    // The written form comes first; `omitted` only fills gaps. With a guard time of 0, for
    // example, configToJson writes no key and the 0 put above is used.
    const json::Value* v = written->find(key);
    if (v == nullptr) v = omitted.find(key);
    // Reached when a row is added to kConfigFields but neither configToJson nor the list above
    // supplies its key; the error names that key.
    if (v == nullptr) return errorf("json: Config.%s: no complete form", key);
    put(o, key, *v);
  }
  return o;
}

// Both encoders use the short form of configToJson, so keys it leaves out do not appear in the
// text.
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
