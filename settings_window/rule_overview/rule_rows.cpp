/*
 * Lists the stored audio rules and works out which one governs this PC. A RuleRowContext carries
 * the seat's facts and the two paths of its own file. collectSettingsRuleRows reads the rule
 * folder once, lets appliedAmong pick the winner from those reads, then gives each kept file a
 * status, labels and an effective configuration. The winner has to be picked before the rows are
 * filled, because filling moves the records out of the reads. The text functions work from
 * finished rows, so a new selection needs no new collection.
 */
#include "settings_window/rule_overview/rule_rows.h"

#include <algorithm>

#include "config/config_source.h"
#include "config/file_io.h"
#include "config/loading.h"
#include "core/storage.h"
#include "settings_window/save_page/rule_targets.h"
#include "support/format.h"
#include "support/parallel.h"
#include "support/paths.h"
#include "support/strings.h"
#include "support/utf.h"

namespace tonvari::settings_window {

namespace {

bool samePath(const std::string& a, const std::string& b) { return equalFold(cleanPath(a), cleanPath(b)); }

// Addresses are compared as plain text and one common entry is enough. An empty list on either
// side gives false.
bool sharesAddress(const std::vector<std::string>& ruleIPs, const std::vector<std::string>& current) {
  for (const std::string& ip : ruleIPs) {
    if (std::find(current.begin(), current.end(), ip) != current.end()) return true;
  }
  return false;
}

// Whether a listed rule concerns this PC: its own file, a group whose target
// includes it, or another PC's seat file written from one of its addresses.
// `ownFile`: the path is this PC's own seat file.
bool concernsThisSeat(bool ownFile, const MachineOverride& rule, const RuleRowContext& c) {
  if (ownFile) return true;
  // A group is judged by its target alone, and its recorded addresses are not consulted. Just a
  // rule without a target mode goes on to the address comparison.
  if (!rule.TargetMode.empty()) return overrideMatches(rule, c.seat);
  return sharesAddress(rule.LocalIPs, c.seat.ips);
}

// cleanPath of the files listJsonFiles finds in one folder, with one path
// conversion for the folder rather than one per file: a listed path is the
// folder's prefix and a plain name, and its cleaned form is the same name
// after the cleaned folder. Anything else is cleaned in full.
class FolderCleaner {
 public:
  explicit FolderCleaner(const std::string& dir) : prefix_(joinPath(dir, "")) {
    const std::string clean = cleanPath(dir);
    // For a folder that cleans to "." the prefix stays empty, so a.json in it becomes "a.json",
    // without a leading dot folder.
    if (clean != ".") cleanPrefix_ = joinPath(clean, "");
  }
  std::string operator()(const std::string& path) const {
    if (!path.starts_with(prefix_)) return cleanPath(path);
    const std::string_view name = std::string_view(path).substr(prefix_.size());
    // Appending the name is right only when cleaning would leave it unchanged. Dot names and names
    // with a separator can collapse or climb, so they take the full conversion.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string_view::npos) {
      return cleanPath(path);
    }
    return cleanPrefix_ + std::string(name);
  }

 private:
  std::string prefix_, cleanPrefix_;
};

}  // namespace

RuleRowContext currentRuleRowContext() {
  // `applied` stays unset here, which makes collectSettingsRuleRows choose the rule from its own
  // reads.
  RuleRowContext c;
  c.seat = currentSeatFacts();
  c.ownPath = core::machineOverridePath();
  c.ownReadPath = joinPath(core::machineOverridesReadDir(), baseName(c.ownPath));
  return c;
}

bool isOwnRuleFile(const std::string& path, const RuleRowContext& context) {
  return samePath(path, context.ownPath) || samePath(path, context.ownReadPath);
}

std::pair<std::string, std::string> ruleScopeAndTarget(const MachineOverride& rule, const std::string& machineName) {
  // Tested before the target mode, so a shared-use marker is labelled with the machine name passed
  // in, not with the name in the file.
  if (rule.UseShared) return {"조건 제외", machineName};
  // The mode is matched trimmed and in lower case, so " Seat " counts as "seat". A mode that is
  // none of the three falls through to the single-PC label.
  const std::string mode = toLower(trimSpace(rule.TargetMode));
  const std::string values = joinTargetValues(normalizedTargetValues(rule.TargetValues));
  if (mode == "seat") return {"자리 번호/PC명", values};
  if (mode == "resolution") return {"해상도", values};
  if (mode == "ip") return {"IP", values};
  std::string name(trimSpace(rule.MachineName));
  if (name.empty()) name = joinTargetValues(rule.LocalIPs);
  return {"PC 전용", name};
}

std::pair<std::string, std::string> ruleScopeAndTarget(const MachineOverride& rule) {
  return ruleScopeAndTarget(rule, core::currentMachineName());
}

namespace {

// appliedRuleAmong over paths cleaned once already.
MachineOverrideLookup appliedAmong(const std::vector<std::string>& paths, const std::vector<std::string>& cleaned,
                                   const std::vector<MachineOverrideRead>& reads, const RuleRowContext& c) {
  // The same choice as loadMachineOverride, over files read once already.
  const std::string ownRead = cleanPath(c.ownReadPath);
  std::vector<bool> ownFile(paths.size());
  // Both passes below need this flag: the first looks at this PC's file alone, the second at the
  // others.
  for (size_t i = 0; i < paths.size(); i++) ownFile[i] = equalFold(cleaned[i], ownRead);
  const MachineOverride* own = nullptr;
  for (size_t i = 0; i < paths.size(); i++) {
    if (!ownFile[i]) continue;
    // A failed read of this PC's own file ends the lookup with nothing found, so no group silently
    // takes its place.
    if (reads[i].error) return {{}, paths[i], false, {}};
    if (reads[i].read) own = &reads[i].rule;
  }
  // An enabled own rule or a shared-use marker beats every group. Returning here also means that a
  // read error in another file cannot disturb it.
  if (own && (own->Enabled || own->UseShared)) return {*own, c.ownReadPath, true, {}};
  struct Candidate {
    size_t index;
    int priority;
  };
  std::vector<Candidate> candidates;
  for (size_t i = 0; i < paths.size(); i++) {
    if (ownFile[i]) continue;
    if (reads[i].error) return {{}, paths[i], false, {}};
    if (!reads[i].read) continue;
    const MachineOverride& r = reads[i].rule;
    // A rule without a target mode is another PC's seat file, which can still apply through a
    // shared address.
    if (overrideMatches(r, c.seat) || (r.TargetMode.empty() && sharesAddress(r.LocalIPs, c.seat.ips))) {
      candidates.push_back({i, ruleTargetPriority(r.TargetMode)});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.priority > b.priority; });
  // The top priority must be held by one candidate. Priorities 3, 2, 2 give the first one; 3, 3, 1
  // are a tie and no candidate wins, whatever the file order.
  if (candidates.size() == 1 || (candidates.size() > 1 && candidates[0].priority > candidates[1].priority)) {
    MachineOverrideLookup won{reads[candidates[0].index].rule, paths[candidates[0].index], true, {}};
    // The group supplies the settings, but a placement stored in this PC's own file, though that
    // file is not enabled, still overrides the group's.
    if (own && own->Placement) won.rule.Placement = own->Placement;
    return won;
  }
  // The own file is neither enabled nor a marker here. It is returned as found, and callers have
  // to look at Enabled to see that its settings are not in force.
  if (own) return {*own, c.ownReadPath, true, {}};
  return {{}, c.ownReadPath, false, {}};
}

}  // namespace

MachineOverrideLookup appliedRuleAmong(const std::vector<std::string>& paths,
                                       const std::vector<MachineOverrideRead>& reads, const RuleRowContext& c) {
  std::vector<std::string> cleaned;
  cleaned.reserve(paths.size());
  for (const std::string& p : paths) cleaned.push_back(cleanPath(p));
  return appliedAmong(paths, cleaned, reads, c);
}

std::vector<SettingsRuleRow> collectSettingsRuleRows(const RuleRowContext& context, MachineOverrideLookup* appliedOut) {
  const Config shared = loadSharedConfig();
  std::string sharedSource = core::sharedConfigSource();
  if (sharedSource.empty()) sharedSource = core::portableConfigPath();

  const std::string dir = core::machineOverridesReadDir();
  // A folder that cannot be listed is treated like an empty one, which leaves just the shared row.
  Result<std::vector<std::string>> listed = listJsonFiles(dir);
  std::vector<std::string> files = listed.ok() ? std::move(listed).value() : std::vector<std::string>{};
  // Sorting fixes the order of the rows and decides which unreadable file appliedAmong reports
  // first.
  std::sort(files.begin(), files.end());

  // Every file is read once and its path cleaned once (a big folder shared
  // out among a few threads, which need no path conversion of the library's:
  // under Wine those take a lock and made the threads slower than one); the
  // rule that applies is chosen from the same reads.
  std::vector<MachineOverrideRead> reads(files.size());
  std::vector<std::string> cleaned(files.size());
  const FolderCleaner clean(dir);
  // Both vectors have their full size already and each call writes only index i, so the threads
  // need no lock for them.
  parallelFor(files.size(), ParallelOptions{64, 32, 8}, [&](size_t i) {
    reads[i] = readMachineOverride(files[i]);
    cleaned[i] = clean(files[i]);
  });
  // Counts with the same condition as the row loop below, so the reservation fits: three readable
  // files with one disabled give 2 + 1 rows.
  size_t shown = 0;
  for (const MachineOverrideRead& r : reads) {
    if (r.read && (r.rule.Enabled || r.rule.UseShared)) shown++;
  }
  const MachineOverrideLookup applied = context.applied ? *context.applied
                                                        : appliedAmong(files, cleaned, reads, context);
  if (appliedOut) *appliedOut = applied;
  // A found rule may be disabled, such as an own file that holds just a placement. The shared
  // entry is then the one in force.
  const bool appliedOn = applied.found && applied.rule.Enabled;

  std::vector<SettingsRuleRow> rows;
  rows.reserve(shown + 1);
  SettingsRuleRow& first = rows.emplace_back();
  first.Path = sharedSource;
  first.Scope = kSharedScope;
  first.Target = kSharedTarget;
  first.Status = appliedOn ? kStatusSaved : kStatusApplied;
  first.Shared = true;
  first.Config = shared;

  const std::string& machineName = context.seat.machineName;
  const std::string appliedPath = appliedOn ? cleanPath(applied.path) : std::string();
  const std::string ownPath = cleanPath(context.ownPath), ownReadPath = cleanPath(context.ownReadPath);
  for (size_t i = 0; i < files.size(); i++) {
    MachineOverrideRead& r = reads[i];
    if (!r.read || !(r.rule.Enabled || r.rule.UseShared)) continue;
    SettingsRuleRow& row = rows.emplace_back();
    row.Path = files[i];
    const std::string& path = cleaned[i];
    const bool own = equalFold(path, ownPath);
    // The order of these tests matters: the applied rule would also pass as matching this seat,
    // and so would this PC's own marker, so the more specific states come first.
    if (appliedOn && equalFold(path, appliedPath)) {
      row.Status = kStatusApplied;
    } else if (r.rule.UseShared && (own || equalFold(path, ownReadPath))) {
      row.Status = kStatusExcluded;
    } else if (concernsThisSeat(own, r.rule, context)) {
      row.Status = kStatusMatches;
    } else {
      row.Status = kStatusSaved;
    }
    std::tie(row.Scope, row.Target) = ruleScopeAndTarget(r.rule, machineName);
    // A rule without settings shows the shared configuration, so its start mode is the shared one.
    row.Config = r.rule.Settings ? normalizeConfig(*r.rule.Settings) : shared;
    // Profiles replace the whole map instead of being merged, and a marker that is not enabled
    // leaves them alone.
    if (r.rule.Enabled && r.rule.Profiles) row.Config.Profiles = *r.rule.Profiles;
    // Moved last, since the labels and the configuration above still read r.rule. `applied` holds
    // its own copy.
    row.Override = std::move(r.rule);
  }
  return rows;
}

std::vector<SettingsRuleRow> collectSettingsRuleRows() { return collectSettingsRuleRows(currentRuleRowContext()); }

std::string ruleRowText(const SettingsRuleRow& row) {
  return format("%s\t%s\t%s\t%s\t%s", row.Status, row.Scope, row.Target, modeLabel(row.Config.StartupMode),
                baseName(row.Path));
}

std::string signatureName(const std::optional<DeviceSignature>& signature) {
  if (!signature) return "자동";
  for (const std::string* hint : {&signature->NameHint, &signature->InterfaceHint, &signature->USBModel}) {
    std::string_view t = trimSpace(*hint);
    if (!t.empty()) return std::string(t);
  }
  return "수동 지정";
}

std::string ruleRowDetails(const SettingsRuleRow& row, const std::string& storageDetails) {
  if (row.Override.UseShared) {
    return "이 PC에서는 조건 그룹을 적용하지 않고 매장 공용 설정을 사용합니다.\r\n파일: " + row.Path + "\r\n" +
           storageDetails;
  }
  std::vector<std::string> lines;
  lines.push_back(format("범위: %s · 대상: %s · 상태: %s", row.Scope, row.Target, row.Status));
  lines.push_back(format("시작 모드: %s · 파일: %s", modeLabel(row.Config.StartupMode), row.Path));
  // Each mode gets a line even when the rule has no profile for it. Both signatures are then empty
  // and read "자동".
  for (std::string_view mode : kProfileModes) {
    std::optional<DeviceSignature> output, input;
    if (auto it = row.Config.Profiles.find(std::string(mode)); it != row.Config.Profiles.end()) {
      output = it->second.Output;
      input = it->second.Input;
    }
    lines.push_back(format("%s: 출력 %s / 입력 %s", modeLabel(mode), signatureName(output), signatureName(input)));
  }
  lines.push_back(storageDetails);
  return join(lines, "\r\n");
}

std::string ruleRowDetails(const SettingsRuleRow& row) { return ruleRowDetails(row, audioStorageDetails()); }

std::string ruleOverviewSummary(const std::vector<SettingsRuleRow>& rows, const std::string& machineName,
                                const std::string& resolution) {
  // Stays the shared scope if no row is marked as applied, for example when the applied file is
  // not among the rows.
  std::string current(kSharedScope);
  for (const SettingsRuleRow& row : rows) {
    if (row.Status == kStatusApplied) {
      current = row.Scope + " · " + row.Target;
      break;
    }
  }
  return format("저장된 설정 %d개   |   현재 적용: %s   |   이 PC: %s   |   %s", rows.size(), current, machineName,
                resolution);
}

RuleSelection ruleSelection(const SettingsRuleRow* row, const std::string& storageDetails) {
  RuleSelection out;
  out.deleteCaption = kDeleteCaption;
  if (!row) {
    out.details = "설정을 선택하세요.";
    return out;
  }
  // The shared entry is excluded first, so its path is never put to the legacy check.
  const bool legacy = !row->Shared && core::isLegacyAudioRule(row->Path);
  out.details = ruleRowDetails(*row, storageDetails);
  if (row->Shared) out.details += "\r\n삭제 불가: 공용 기준값은 삭제하지 않습니다.";
  if (legacy) out.details += "\r\n이전 위치의 파일은 읽기 전용입니다. 이 PC에 저장 버튼은 새 설정 폴더에 기록합니다.";
  if (row->Override.UseShared) {
    out.details += "\r\n불러오기 불가: 공용 사용 표시는 편집하지 않습니다. 제외 해제로 자리 규칙을 다시 사용하세요.";
  }
  // Loading and deleting are independent: a marker can be deleted but not loaded, a legacy rule
  // loaded but not deleted, and the shared entry likewise.
  out.loadEnabled = !row->Override.UseShared;
  out.deleteEnabled = !row->Shared && !legacy;
  out.deleteCaption = row->Override.UseShared ? kReleaseExclusionCaption : kDeleteCaption;
  return out;
}

}  // namespace tonvari::settings_window
