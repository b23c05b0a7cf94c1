#include "config/seat_saving.h"

#include "config/file_io.h"
#include "config/machine_override.h"
#include "core/storage.h"
#include "support/paths.h"
#include "support/utf.h"

namespace tonvari {

namespace {

MachineOverride seatRecord() {
  MachineOverride r;
  r.Version = 1;
  r.MachineName = core::currentMachineName();
  r.LocalIPs = localIPv4Addresses();
  return r;
}

SeatSaveResult write(const std::string& path, const MachineOverride& rule, std::string_view pattern) {
  Result<std::string> text = encodeMachineOverrideIndented(rule);
  if (!text.ok()) return {path, text.error()};
  return {path, replaceFileViaTemp(path, pattern, *text)};
}

}  // namespace

Result<std::optional<SwitcherPlacement>> ownSeatPlacementFor(const Config& config) {
  // This seat's own file may hold the switcher's placement, which outlives
  // the rule (a release to the shared configuration keeps only it): it stays,
  // moved to where the saved configuration puts the switcher. A seat file
  // that exists but cannot be read is left as it is.
  const std::string path = core::machineOverridePath();
  MachineOverrideRead existing = readMachineOverride(joinPath(core::machineOverridesReadDir(), baseName(path)));
  if (existing.error) return existing.error;
  if (!existing.read || !existing.rule.Placement) return std::optional<SwitcherPlacement>();
  const SwitcherPlacement& old = *existing.rule.Placement;
  SwitcherPlacement p;
  p.Position = config.SwitcherPosition;
  p.X = config.SwitcherX;
  p.Y = config.SwitcherY;
  p.Locked = config.SwitcherPositionLocked;
  if (old.AlwaysTop) p.AlwaysTop = config.SwitcherAlwaysTop;
  if (old.DisableClose) p.DisableClose = config.DisableSwitcherClose;
  return std::optional<SwitcherPlacement>(p);
}

SeatSaveResult saveMachineConfigurationForTargets(const std::string& mode, const std::vector<std::string>& values,
                                                  const Config& config) {
  if (config.loadError) return {"", config.loadError};
  const std::string m = toLower(trimSpace(mode));
  const std::vector<std::string> vals = normalizedTargetValues(values);

  MachineOverride rule = seatRecord();
  rule.Enabled = true;
  rule.Profiles = config.Profiles;
  rule.Settings = config;
  std::string path = core::machineOverridePath();

  if (!m.empty() && m != "current") {
    if (m != "seat" && m != "ip" && m != "resolution") {
      return {"", Error("지원하지 않는 자리 적용 방식입니다")};
    }
    if (vals.empty() || vals.size() > 100) {
      return {"", Error("적용 대상을 1개 이상 100개 이하로 입력하세요")};
    }
    rule.TargetMode = m;
    rule.TargetValues = vals;
    path = machineGroupOverridePath(m, vals);
    return write(path, rule, "machine-*.tmp");
  }

  Result<std::optional<SwitcherPlacement>> kept = ownSeatPlacementFor(config);
  if (!kept.ok()) return {path, kept.error()};
  rule.Placement = *kept;
  return write(path, rule, "machine-*.tmp");
}

SeatSaveResult saveMachineSharedMarker() {
  const std::string path = core::machineOverridePath();
  MachineOverride rule = seatRecord();
  rule.UseShared = true;
  rule.Profiles.emplace();

  // A seat file that exists but cannot be read is left as it is: its content
  // (and the placement in it) is not ours to throw away.
  MachineOverrideRead existing = readMachineOverride(path);
  if (existing.error) return {path, existing.error};
  if (existing.read) rule.Placement = existing.rule.Placement;
  return write(path, rule, "shared-*.tmp");
}

}  // namespace tonvari
