/*
 * Translates between stored volume settings and the values the volume rows show, and compares two
 * settings by what they do. Loading goes through volumeControlsFromSettings, which turns a missing
 * level into a kept row. Saving goes through volumeSettingsFromControls, which parses the levels
 * first and then lays levels and policies over a copy of the draft. An empty mute policy is read
 * alike on loading and in the comparison, so writing it out on a save does not count as a change.
 */
#include "settings_window/devices_page/volume_editor.h"

#include "support/utf.h"

namespace tonvari::settings_window {

// An unknown policy lands on the keep row, so reading the controls back replaces its text with
// "keep".
int muteRowForPolicy(std::string_view policy, bool levelSet) {
  if (policy == "unmute" || (policy.empty() && levelSet)) return kMuteRowUnmute;
  if (policy == "mute") return kMuteRowMute;
  return kMuteRowKeep;
}

std::string_view mutePolicyForRow(int row) {
  switch (row) {
    case kMuteRowUnmute: return "unmute";
    case kMuteRowMute: return "mute";
    default: return "keep";
  }
}

Result<int> parseVolumeNumber(std::string_view text) {
  const std::string_view t = trimSpace(text);
  if (t.empty()) return Error(std::string(kVolumeNumberError));
  int value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return Error(std::string(kVolumeNumberError));
    // `value` is at most 100 here, so the largest result is 1009. "1500" goes 1, 15, 150 and stops
    // there.
    value = value * 10 + (c - '0');
    if (value > 100) return Error(std::string(kVolumeNumberError));  // also keeps long texts from overflowing
  }
  return value;
}

// Halving drops the direction: rows 4 and 5 both give index 2.
std::string_view volumeRowMode(int k) { return kProfileModes[static_cast<size_t>(k / 2) % kProfileModes.size()]; }

namespace {

// Null both for absent settings and for a mode without an entry. The pointer leads into the map of
// `settings`, so it must not outlive that object.
const ModeVolume* modeVolume(const std::optional<VolumeSettings>& settings, std::string_view mode) {
  if (!settings) return nullptr;
  auto it = settings->Modes.find(std::string(mode));
  return it == settings->Modes.end() ? nullptr : &it->second;
}

// Follows the empty-policy rule of muteRowForPolicy but passes an unknown policy through as
// stored, so "bogus" and "keep" compare as different although both show the keep row.
std::string effectivePolicy(const std::string& policy, const std::optional<int64_t>& level) {
  if (policy.empty()) return level ? "unmute" : "keep";
  return policy;
}

}  // namespace

VolumeControlValues volumeControlsFromSettings(const std::optional<VolumeSettings>& settings) {
  VolumeControlValues v;
  for (int k = 0; k < kVolumeRows; ++k) {
    const ModeVolume* mv = modeVolume(settings, volumeRowMode(k));
    std::optional<int64_t> level;
    std::string policy;
    if (mv != nullptr) {
      level = volumeRowDirection(k) == 0 ? mv->Output : mv->Input;
      policy = volumeRowDirection(k) == 0 ? mv->OutputMute : mv->InputMute;
    }
    VolumeRowValues& row = v.rows[static_cast<size_t>(k)];
    // The 50 is only shown: `keep` is set on the same row, so readVolumeLevels skips the text and
    // the level is still unset after a load and a save.
    const int64_t shown = level.value_or(50);
    row.text = std::to_string(shown);
    row.track = static_cast<int>(shown);
    row.keep = !level.has_value();
    row.muteRow = muteRowForPolicy(policy, level.has_value());
  }
  v.applyOnStart = !settings || settings->ApplyOnStart.value_or(true);
  v.applyOnSwitch = !settings || settings->ApplyOnSwitch.value_or(true);
  return v;
}

Result<std::array<std::optional<int64_t>, kVolumeRows>> readVolumeLevels(const VolumeControlValues& values) {
  std::array<std::optional<int64_t>, kVolumeRows> levels;
  for (int k = 0; k < kVolumeRows; ++k) {
    const VolumeRowValues& row = values.rows[static_cast<size_t>(k)];
    // Skipped before parsing, so text left in a kept row cannot fail the read; its slot stays
    // empty.
    if (row.keep) continue;
    Result<int> n = parseVolumeNumber(row.text);
    if (!n.ok()) return n.error();
    levels[static_cast<size_t>(k)] = *n;
  }
  return levels;
}

std::array<std::string, kVolumeRows> readMutePolicies(const VolumeControlValues& values) {
  std::array<std::string, kVolumeRows> policies;
  for (int k = 0; k < kVolumeRows; ++k) {
    policies[static_cast<size_t>(k)] = std::string(mutePolicyForRow(values.rows[static_cast<size_t>(k)].muteRow));
  }
  return policies;
}

Result<VolumeSettings> volumeSettingsFromControls(const std::optional<VolumeSettings>& draft,
                                                  const VolumeControlValues& values) {
  // Parsed before the draft is copied: one bad text returns its error and no half-written
  // settings.
  Result<std::array<std::optional<int64_t>, kVolumeRows>> levels = readVolumeLevels(values);
  if (!levels.ok()) return levels.error();
  const std::array<std::string, kVolumeRows> policies = readMutePolicies(values);
  VolumeSettings settings = draft.value_or(VolumeSettings{});
  for (size_t i = 0; i < kProfileModes.size(); ++i) {
    // operator[] adds the entry when the draft has none, so the result holds every profile mode.
    ModeVolume& mv = settings.Modes[std::string(kProfileModes[i])];
    // The inverse of volumeRowMode and volumeRowDirection: i = 1 takes rows 2 (output) and 3
    // (input).
    mv.Output = (*levels)[2 * i];
    mv.Input = (*levels)[2 * i + 1];
    mv.OutputMute = policies[2 * i];
    mv.InputMute = policies[2 * i + 1];
  }
  settings.ApplyOnStart = values.applyOnStart;
  settings.ApplyOnSwitch = values.applyOnSwitch;
  return settings;
}

bool sameVolumeEffect(const std::optional<VolumeSettings>& a, const std::optional<VolumeSettings>& b) {
  auto flag = [](const std::optional<VolumeSettings>& s, bool start) {
    if (!s) return true;
    return (start ? s->ApplyOnStart : s->ApplyOnSwitch).value_or(true);
  };
  if (flag(a, true) != flag(b, true) || flag(a, false) != flag(b, false)) return false;
  for (std::string_view mode : kProfileModes) {
    // Takes the place of a missing entry, so a mode without an entry equals one without levels
    // whose policies are empty or "keep".
    const ModeVolume empty;
    const ModeVolume* ma = modeVolume(a, mode);
    const ModeVolume* mb = modeVolume(b, mode);
    const ModeVolume& x = ma ? *ma : empty;
    const ModeVolume& y = mb ? *mb : empty;
    if (x.Output != y.Output || x.Input != y.Input) return false;
    if (effectivePolicy(x.OutputMute, x.Output) != effectivePolicy(y.OutputMute, y.Output)) return false;
    if (effectivePolicy(x.InputMute, x.Input) != effectivePolicy(y.InputMute, y.Input)) return false;
  }
  // Entries of other modes are kept as stored, so they compare as stored.
  auto others = [](const std::optional<VolumeSettings>& s) {
    std::map<std::string, ModeVolume> rest;
    if (!s) return rest;
    for (const auto& [mode, mv] : s->Modes) {
      bool profileMode = false;
      for (std::string_view m : kProfileModes) profileMode = profileMode || m == mode;
      if (!profileMode) rest.emplace(mode, mv);
    }
    return rest;
  };
  return others(a) == others(b);
}

}  // namespace tonvari::settings_window
