/*
 * Turns scope rows, target text and the rule that applies into plain values for page 2, without
 * touching a control or a file. The plan functions decide what the controls show, and
 * targetListForSave goes the other way, from the edit's text to a checked list. Rows and names are
 * converted through kScopeTable, with the current seat as the fallback both ways.
 */
#include "settings_window/save_page/rule_targets.h"

#include <algorithm>

#include "config/config.h"
#include "support/format.h"
#include "support/strings.h"
#include "support/utf.h"

namespace tonvari::settings_window {

int scopeRowOf(std::string_view scopeName) {
  const std::string name = toLower(trimSpace(scopeName));
  // Row 0 can be skipped, since a name without a match ends at kScopeCurrent.
  for (int row = 1; row < static_cast<int>(kScopeTable.size()); row++) {
    if (kScopeTable[row].name == name) return row;
  }
  return kScopeCurrent;
}

std::string_view scopeNameOfRow(int row) {
  if (row < 0 || row >= static_cast<int>(kScopeTable.size())) return kScopeTable[kScopeCurrent].name;
  return kScopeTable[row].name;
}

std::string joinTargetValues(const std::vector<std::string>& values) {
  // Empty values before the first one with text leave no separator behind.
  const auto first = std::find_if(values.begin(), values.end(), [](const std::string& v) { return !v.empty(); });
  // If every value is empty, the range is empty too.
  return join(std::vector<std::string>(first, values.end()), ", ");
}

std::vector<std::string> splitTargetText(std::string_view text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // Runs one step past the end to close the last piece. "7,,8\r\n" gives 7 and 8, because empty
  // pieces are dropped.
  for (size_t i = 0; i <= text.size(); i++) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\r' && text[i] != ',' && text[i] != ';') continue;
    if (i > start) pieces.emplace_back(text.substr(start, i - start));
    start = i + 1;
  }
  return normalizedTargetValues(pieces);
}

Result<std::vector<std::string>> targetListForSave(bool perSeat, std::string_view scopeName, std::string_view text) {
  const std::string scope = toLower(trimSpace(scopeName));
  // For this scope the edit shows the machine name, which must not be read as a target.
  if (scope == "current") return std::vector<std::string>{};
  std::vector<std::string> values = splitTargetText(text);
  // Without the per-seat box the values come back unvalidated.
  if (!perSeat) return values;
  return validateTargetValues(scope, values);
}

TargetControls planTargetControls(bool perSeat, int scopeRow, std::string_view targetsText,
                                  const std::string& machineName, const std::string& resolution) {
  TargetControls out;
  const std::string_view scope = scopeNameOfRow(scopeRow);
  out.targetsEnabled = perSeat && scope != "current";
  if (scope == "current") {
    out.targetsText = machineName + std::string(kCurrentSeatSuffix);
    return out;
  }
  out.cueBanner = std::string(kScopeTable[scopeRowOf(scope)].cueBanner);
  // Fills in only a blank edit, so typed resolutions survive.
  if (perSeat && scope == "resolution" && trimSpace(targetsText).empty()) out.targetsText = resolution;
  return out;
}

RuleButton planRuleButton(const MachineOverrideLookup& rule, int currentPage, bool busy) {
  const bool applies = rule.found && rule.rule.Enabled;
  RuleButton out;
  out.shown = applies && currentPage == 2;
  out.enabled = applies && !busy;
  out.caption = applies && !rule.rule.TargetMode.empty() ? kRuleButtonExclude : kRuleButtonRelease;
  return out;
}

EarsetOption planEarsetOption(std::string_view theme, bool busy) {
  const bool supported = isOptionKey(::tonvari::themeOptions, theme);
  EarsetOption out;
  out.enabled = supported && !busy;
  // Depends on the theme alone, so being busy does not clear the option.
  out.uncheck = !supported;
  out.caption = supported ? "이어셋 버튼 표시" : "이어셋 사용 불가 (예전 테마)";
  return out;
}

Page2Values page2ValuesFromRule(const MachineOverrideLookup& rule) {
  Page2Values out;
  if (!rule.found) return out;
  out.perSeat = rule.rule.Enabled;
  // A disabled rule leaves path, scope and targets at their defaults, as if none were found.
  if (!rule.rule.Enabled) return out;
  out.currentRulePath = rule.path;
  out.scopeRow = scopeRowOf(rule.rule.TargetMode);
  out.targetsText = joinTargetValues(rule.rule.TargetValues);
  return out;
}

std::string settingsContextText(const ContextInputs& in) {
  std::string_view scope = in.currentRulePath.empty() || in.ruleFromOverview ? "매장 공용" : "이 PC 공용 사용";
  if (in.perSeat) scope = toLower(trimSpace(in.scopeName)) == "current" ? "이 PC" : "조건별 자리";
  const std::string_view state = in.draftChanged || in.volumeDraftChanged ? "저장하지 않은 편집 내용" : "저장 기준값";
  std::string_view location = in.locationText;
  // Keeps the header to one line.
  if (size_t crlf = location.find("\r\n"); crlf != std::string_view::npos) location = location.substr(0, crlf);
  if (in.engineAvailable) return format("%s · 서버 저장 범위: %s · %s", state, scope, location);
  // Without the engine the scope is fixed to this PC, and the one worked out above is not used.
  return format("%s · 저장 범위: 이 PC · %s", state, location);
}

}  // namespace tonvari::settings_window
