#include "config/loading.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "config/config_source.h"
#include "config/file_io.h"
#include "core/diagnostic_log.h"
#include "core/records.h"
#include "core/storage.h"
#include "support/format.h"
#include "support/paths.h"
#include "support/strings.h"

namespace tonvari {

namespace {

// The whole text of a configuration or rule file for decoding. A file beyond
// the decoders' limit is refused before it is read, so that a damaged or
// foreign file costs neither memory nor a huge error text.
Result<std::string> readDocumentFile(const std::string& path) {
  // One open and one read, which stops at the limit; only a file beyond it
  // is asked for its size, for the refusal.
  Result<std::string> text = readWholeFile(path, json::kMaxDocumentBytes);
  if (!text.ok() && text.error().is(ErrorKind::tooLarge)) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(pathFromUtf8(path), ec);
    return json::documentTooLarge(!ec && size > json::kMaxDocumentBytes ? size : json::kMaxDocumentBytes + 1);
  }
  return text;
}

// The file a placement save writes: this seat's own file in the rule folder,
// unless that folder does not exist yet while the legacy rule folder holds
// rules. Creating the new folder would hide every legacy rule and so change
// the configuration in force; the placement goes into the legacy folder's own
// seat file instead.
std::string placementTarget() {
  const std::string own = core::machineOverridePath();
  const std::string readDir = core::machineOverridesReadDir();
  if (readDir == core::machineOverridesDir()) return own;
  Result<std::vector<std::string>> files = listJsonFiles(readDir);
  if (files.ok() && files->empty()) return own;
  return joinPath(readDir, baseName(own));
}

}  // namespace

Config loadSharedConfig() {
  Config c = defaultConfig();
  for (const std::string& path : core::audioSharedReadPaths()) {
    Result<std::string> text = readDocumentFile(path);
    if (!text.ok() && text.error().is(ErrorKind::notExist)) continue;
    Error cause = text.ok() ? decodeConfig(*text, c) : text.error();
    if (cause) c.loadError = configReadFailure(path, cause);
    break;
  }
  return normalizeConfig(std::move(c));
}

Config loadConfig(bool withRuleCounts) {
  Config c = loadSharedConfig();
  if (c.loadError) return c;

  RuleFolderReading folder = readRuleFolder(withRuleCounts);
  MachineOverrideLookup& found = folder.lookup;
  if (found.error) {
    c.loadError = configReadFailure(found.path, found.error);
    // For display the unreadable file reads as no rule (loadMachineOverride).
    c.origin.reading = std::make_shared<const ConfigReading>(MachineOverrideLookup{{}, found.path, false, {}},
                                                             folder.counts, true);
    return c;
  }
  // The rule as the records and texts see it, before it is merged.
  auto reading = std::make_shared<const ConfigReading>(found, folder.counts, false);
  if (!found.found) {
    c.origin.reading = std::move(reading);
    return c;
  }
  if (found.rule.Enabled) {
    core::appendDiagnosticLog("config.machine_override applied path=%q machine=%q ips=%q", found.path,
                              found.rule.MachineName, join(found.rule.LocalIPs, ","));
  }
  c = mergeMachineOverride(std::move(c), found);
  c.origin.reading = std::move(reading);
  return c;
}

Config mergeMachineOverride(Config c, const MachineOverrideLookup& found) {
  if (!found.found) return c;
  const MachineOverride& rule = found.rule;
  if (rule.Enabled) {
    if (rule.Settings) c = normalizeConfig(*rule.Settings);
    if (rule.Profiles) c.Profiles = *rule.Profiles;
  }
  if (rule.Placement && isOptionKey(positionOptions, rule.Placement->Position)) {
    const SwitcherPlacement& p = *rule.Placement;
    c.SwitcherPosition = p.Position;
    c.SwitcherX = p.X;
    c.SwitcherY = p.Y;
    c.SwitcherPositionLocked = p.Locked;
    if (p.AlwaysTop) c.SwitcherAlwaysTop = *p.AlwaysTop;
    if (p.DisableClose) c.DisableSwitcherClose = *p.DisableClose;
  }
  return c;
}

Result<MachineOverride> readMachineOverrideFileAsWritten(const std::string& path) {
  Result<std::string> text = readDocumentFile(path);
  if (!text.ok()) return text.error();
  MachineOverride rule;
  rule.Version = 1;
  if (Error e = decodeMachineOverride(*text, rule)) return e;
  return rule;
}

void completeMachineOverrideProfiles(MachineOverride& rule) {
  if (!rule.Profiles && rule.Settings) rule.Profiles = rule.Settings->Profiles;
  if (!rule.Profiles && !rule.Enabled) rule.Profiles.emplace();
}

Result<MachineOverride> readMachineOverrideFile(const std::string& path) {
  Result<MachineOverride> rule = readMachineOverrideFileAsWritten(path);
  if (rule.ok()) completeMachineOverrideProfiles(*rule);
  return rule;
}

Error saveConfigPreservingSharedProfiles(const Config& config) {
  if (config.loadError) return config.loadError;
  const std::string path = placementTarget();

  MachineOverride rule;
  Result<MachineOverride> existing = readMachineOverrideFile(path);
  if (existing.ok()) {
    rule = std::move(existing).value();
  } else if (!existing.error().is(ErrorKind::notExist)) {
    return configReadFailure(path, existing.error());
  }

  if (!rule.TargetMode.empty()) {
    const std::string& mode = rule.TargetMode;
    if (mode != "seat" && mode != "ip" && mode != "resolution") {
      return errorf("기존 자리 설정의 적용 방식이 올바르지 않습니다: %s", mode);
    }
    const std::string groupPath = machineGroupOverridePath(mode, rule.TargetValues);
    Result<platform::FileStatus> st = platform::fileStatus(groupPath);
    if (!st.ok()) return st.error();
    if (!st->exists) {
      return Error(
          "이전 버전의 그룹 설정이 자리 파일에 남아 있습니다. 서버 설정 관리에서 그룹을 저장한 뒤 다시 "
          "변경하세요. 기존 파일은 보존했습니다");
    }
    if (!readMachineOverride(groupPath).read) {
      return errorf("기존 그룹 설정을 확인할 수 없어 자리 설정을 보존했습니다: %s", groupPath);
    }
    // The group's content lives in its own file; the seat file keeps only its placement.
    MachineOverride placementOnly;
    placementOnly.Placement = rule.Placement;
    rule = std::move(placementOnly);
  }

  if (!rule.Profiles) rule.Profiles.emplace();
  rule.Version = 1;
  rule.MachineName = core::currentMachineName();
  rule.LocalIPs = localIPv4Addresses();

  SwitcherPlacement placement;
  placement.Position = config.SwitcherPosition;
  placement.X = config.SwitcherX;
  placement.Y = config.SwitcherY;
  placement.Locked = config.SwitcherPositionLocked;
  if (rule.Placement) {
    placement.AlwaysTop = rule.Placement->AlwaysTop;
    placement.DisableClose = rule.Placement->DisableClose;
  }
  rule.Placement = placement;

  Result<std::string> text = encodeMachineOverrideIndented(rule);
  if (!text.ok()) return text.error();
  return replaceFileViaTemp(path, ".placement-*", *text);
}

Error atomicWriteAudioSetting(const std::string& path, std::string_view bytes) {
  ReplaceOptions options;
  options.syncToDisk = true;
  options.removeTargetAndRetry = true;
  return replaceFileViaTemp(path, ".audio-server-*.tmp", bytes, options);
}

}  // namespace tonvari
