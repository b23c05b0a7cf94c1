#pragma once
// The rows of the rule overview: the store's shared configuration and every
// listed rule file of the rule folder, which of them applies to this PC, and
// the texts the overview shows for them.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "config/machine_override.h"

namespace tonvari::settings_window {

inline constexpr std::string_view kStatusApplied = "현재 적용";
inline constexpr std::string_view kStatusMatches = "이 PC 일치";
inline constexpr std::string_view kStatusExcluded = "이 PC 제외";
inline constexpr std::string_view kStatusSaved = "저장됨";
inline constexpr std::string_view kSharedScope = "매장 공용";
inline constexpr std::string_view kSharedTarget = "전체 자리";

struct SettingsRuleRow {
  std::string Path;          // the file the entry comes from
  std::string Scope;         // scope label
  std::string Target;        // target label
  std::string Status;        // kStatusApplied, kStatusMatches, kStatusExcluded or kStatusSaved
  bool Shared = false;       // the store's shared configuration
  MachineOverride Override;  // the rule file's record; empty for the shared entry
  tonvari::Config Config;    // the configuration the entry stands for
};

// What the rows are judged against: this seat's facts and, when the caller
// knows it already, the rule that applies to this PC (otherwise it is chosen
// from the rows' own reads, as loadMachineOverride chooses it).
struct RuleRowContext {
  std::optional<MachineOverrideLookup> applied;
  CurrentSeat seat;
  std::string ownPath;      // this PC's own seat file in the settings folder
  std::string ownReadPath;  // the same name in the folder rules are read from
};
RuleRowContext currentRuleRowContext();

// Row 0 is the shared entry; then every rule file of the read folder that
// reads and is enabled or marks shared use, sorted by path. Files that cannot
// be read are reported (as reading reports them) and left out.
std::vector<SettingsRuleRow> collectSettingsRuleRows();
// `applied`, when given, receives the rule that applies to this PC, chosen
// from the same reads.
std::vector<SettingsRuleRow> collectSettingsRuleRows(const RuleRowContext& context,
                                                     MachineOverrideLookup* applied = nullptr);

// The rule that applies to this PC among rule files already read (their
// paths in name order and the reads): the same choice as loadMachineOverride.
MachineOverrideLookup appliedRuleAmong(const std::vector<std::string>& paths,
                                       const std::vector<MachineOverrideRead>& reads, const RuleRowContext& context);

// Scope and target labels of a rule file.
std::pair<std::string, std::string> ruleScopeAndTarget(const MachineOverride& rule);
std::pair<std::string, std::string> ruleScopeAndTarget(const MachineOverride& rule, const std::string& machineName);

// The list box line: status, scope, target, start mode and file name, tab-separated.
std::string ruleRowText(const SettingsRuleRow& row);
// The details of a row; `storageDetails` is audioStorageDetails.
std::string ruleRowDetails(const SettingsRuleRow& row, const std::string& storageDetails);
std::string ruleRowDetails(const SettingsRuleRow& row);
// "자동" for no signature, else its first non-blank name hint, interface hint
// or USB model, else "수동 지정".
std::string signatureName(const std::optional<DeviceSignature>& signature);

// The summary line above the list.
std::string ruleOverviewSummary(const std::vector<SettingsRuleRow>& rows, const std::string& machineName,
                                const std::string& resolution);

// Whether a rule file is this PC's own seat file (in the settings folder or in
// the folder rules are read from), cleaned paths compared without regard to case.
bool isOwnRuleFile(const std::string& path, const RuleRowContext& context);

// What the overview shows for the selected row (or for none).
struct RuleSelection {
  std::string details;
  bool loadEnabled = false;    // 611
  bool deleteEnabled = false;  // 612
  std::string_view deleteCaption;
};
inline constexpr std::string_view kDeleteCaption = "선택 설정 삭제";
inline constexpr std::string_view kReleaseExclusionCaption = "제외 해제";
RuleSelection ruleSelection(const SettingsRuleRow* row, const std::string& storageDetails);

}  // namespace tonvari::settings_window
